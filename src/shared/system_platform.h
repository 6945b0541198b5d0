#pragma once

#include "platform/bundle_info.h"
#include "platform/clock.h"
#include "platform/file_watcher.h"
#include "platform/logger.h"
#include "platform/login_item.h"
#include "platform/loopback_http_client.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"
#include "platform/session_bus.h"
#include "platform/tools.h"
#include "platform/user_environment.h"
#include "service/launchctl_client.h"
#include "service/service_controller.h"
#include "service/service_manager.h"

namespace vandril::app {

// The real platform services of one run, owned in one place: the tray
// application and the command line hand the same set to their controller.
class SystemPlatform final {
public:
    // How the service manager is asked about the job: by starting its tool,
    // as on macOS, unless the caller passes a way to read our own manager's
    // state in its process (a command that only looks, whose whole run costs
    // less than starting a process).
    // `sessionBusAddress` is where the systemd manager is asked, by default
    // the session's own bus.
    explicit SystemPlatform(service::LaunchctlClient::InProcessList inProcessList = {},
                            QString sessionBusAddress = platform::sessionBusAddress());
    Q_DISABLE_COPY_MOVE(SystemPlatform)

    // Everything a service controller needs on this machine; the launch
    // sequence and the poll loop start unless the caller turns them off.
    [[nodiscard]] service::ServiceEnvironment serviceEnvironment();

    platform::UserEnvironment user;
    platform::BundleInfo bundle;
    platform::ToolPaths tools;
    platform::SettingsPreferences preferences;
    platform::SystemLogger logger;
    platform::SystemProcessRunner processRunner;
    // The service's health is asked on loopback; the update feed brings its own.
    platform::LoopbackHttpClient http;
    platform::SystemClock clock;
    platform::SystemFileWatcher fileWatcher;
    platform::XdgAutostartLoginItem loginItem;
    // Chosen once per run: systemd when the user's manager answers on the
    // session bus, else our own; VANDRIL_SERVICE_MANAGER overrides.
    service::ServiceManagerPointer manager;
    // The other one, whose job a launch moves to `manager`; null when there
    // is none to ask.
    service::ServiceManagerPointer formerManager;
};

} // namespace vandril::app
