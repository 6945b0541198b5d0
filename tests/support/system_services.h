#pragma once

#include "platform/clock.h"
#include "platform/file_watcher.h"
#include "platform/loopback_http_client.h"
#include "platform/process_runner.h"
#include "platform/services.h"
#include "service_fakes.h"
#include "test_support.h"

namespace vandril::test {

// The real process runner, loopback HTTP client, clock and file watcher, for runs
// against the real service manager and server; preferences, log and login
// item stay in memory so that nothing reaches the user's own settings.
struct SystemServices {
    MemoryPreferences preferences;
    RecordingLogger logger;
    platform::SystemProcessRunner runner;
    platform::LoopbackHttpClient http;
    platform::SystemClock clock;
    platform::SystemFileWatcher watcher;
    FakeLoginItem loginItem;

    // A tool still running when the test ends would leave its run suspended
    // for good once no event loop turns; wait for the last one to finish.
    ~SystemServices() { waitUntil([this] { return runner.runsInFlight() == 0; }, std::chrono::seconds(30)); }

    [[nodiscard]] platform::Services services()
    {
        return {&preferences, &logger, &runner, &http, &clock, &watcher, &loginItem};
    }
};

} // namespace vandril::test
