// When a stop of the server earns a desktop notice, on a clock moved by hand.

#include "tray/stop_notice.h"

#include <gtest/gtest.h>

#include <vector>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;
using app::NoticeClock;

// One state as published at a given time, followed by what is expected. Fields left out mean an
// installed service, an idle app, a manager that answers and no notice, so {3s, false, false,
// true, true} is an unexpected stop that earns one.
struct Sample {
    std::chrono::seconds at;
    bool running;
    bool working = false;
    bool installed = true;
    bool notice = false; // expected
    bool known = true;   // the service manager answered
    bool stopRequested = false;
};

// A run of samples in time order. Two may share a time, as in the port change, where the app is
// briefly idle at 3 s between its stop and its start.
struct Story {
    const char* name;
    std::vector<Sample> samples;
};

// Feeds each story through decideStopNotice() one sample at a time. The figures frame the limits:
// after a notice at 3 s, a stop at 400 s stays silent though the server had run for 394 s, while
// one at 606 s, after 600 s of running, is noticed.
TEST(StopNotice, DecidesOverAStoryOfSamples)
{
    // One sample per published change; the status poll adds one every 3 s.
    const Story stories[] = {
        {"stop by the user: Stop makes the app work while the server goes",
         {{0s, true}, {3s, true, true}, {4s, false, true}, {5s, false}, {8s, false}}},
        {"uninstall from the app",
         {{0s, true}, {1s, true, true}, {2s, false, true}, {3s, false, true, false}, {4s, false, false, false}}},
        {"port change from the app: stop and start in turn",
         {{0s, true}, {1s, true, true}, {2s, false, true}, {3s, false}, {3s, false, true}, {5s, true, true},
          {6s, true}}},
        {"unexpected stop: one notice, none while it stays down",
         {{0s, true}, {3s, true}, {6s, false, false, true, true}, {9s, false}, {12s, false}}},
        {"crash loop: the supervisor restarts it every 10 s and it dies again",
         {{0s, true},
          {3s, false, false, true, true},
          {12s, true},
          {15s, false},
          {24s, true},
          {27s, false},
          {36s, true},
          {39s, false},
          {200s, true},
          {240s, false}}},
        {"quick restart by the supervisor: noticed once, the next stop minutes later is the same loop",
         {{0s, true}, {3s, false, false, true, true}, {6s, true}, {186s, false}, {189s, true}}},
        {"quick restart by the app (after an update) never shows as a stop",
         {{0s, true}, {1s, true, true}, {1s, false, true}, {2s, true, true}, {3s, true}}},
        {"a loop that ended: the server ran for more than the loop window",
         {{0s, true}, {3s, false, false, true, true}, {6s, true}, {606s, false, false, true, true}}},
        {"rate limit: a new loop after the window but within the gap gets no notice",
         {{0s, true}, {3s, false, false, true, true}, {6s, true}, {400s, false}, {403s, true},
          {1300s, false, false, true, true}}},
        {"stop asked for by the command line: another process, so the app is not working",
         {{0s, true},
          {3s, false, false, true, false, true, true},
          {6s, false},
          {9s, true},
          {12s, false, false, true, true}}},
        {"not running at start-up: nothing to lose",
         {{0s, false}, {3s, false}, {6s, false}}},
        {"a service removed outside the app: it was running, now it is not installed either",
         {{0s, true}, {3s, false, false, false}}},
        // The session bus restarts or freezes: the server runs on, unseen.
        {"the service manager does not answer for a while: no stop",
         {{0s, true}, {3s, false, false, true, false, false}, {6s, false, false, true, false, false}, {9s, true}}},
        {"the service manager answers again and the server did stop meanwhile: one notice",
         {{0s, true}, {3s, false, false, true, false, false}, {6s, false, false, true, true}, {9s, false}}},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        // Times start at the clock's zero. A first notice is still due at 3 s, so a fresh memory
        // must not pass for a notice given at time zero.
        const NoticeClock::time_point start{};
        app::StopNoticeMemory memory;
        for (const Sample& s : story.samples) {
            SCOPED_TRACE(testing::Message() << "at " << s.at.count() << " s");
            // The order changes here: installed comes before running and working, unlike in
            // Sample. All are plain flags, so a swap would compile.
            const app::StopNoticeStep step = app::decideStopNotice(
                memory, {start + s.at, s.installed, s.running, s.working, s.known, s.stopRequested});
            EXPECT_EQ(step.notify, s.notice);
            // The memory is all that links the samples, so it must be carried on even when no
            // notice is given. When the manager is silent at 3 s and reports a stop at 6 s, the
            // notice depends on the server having been seen running at 0 s.
            memory = step.memory;
        }
    }
}

// The status is the raw value from wait(), not an exit code. The exit code sits in the second
// byte, so 256 means 1. The low seven bits hold the signal and the next bit marks a core dump, so
// 139 is 128 + 11, signal 11.
TEST(StopNotice, TellsWhyFromTheServiceManager)
{
    struct Case {
        bool loaded;
        // No value means that the reason is unknown. For a loaded job this gives an empty text,
        // whereas a status of 0 is a known, normal exit.
        std::optional<int> status;
        const char* why;
    };
    const Case cases[] = {
        {false, std::nullopt, "It was removed from the service manager."},
        {true, 256, "It exited with status 1."},
        {true, 9, "It was ended by signal 9."},
        {true, 139, "It was ended by signal 11."}, // with a core dump flag
        {true, 0, "It exited normally."},
        {true, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(app::describeStop(c.loaded, c.status), QString::fromUtf8(c.why));
    }
}

TEST(StopNotice, TextCarriesTheLastErrorLine)
{
    // What happened, why when known, and what to do about it.
    EXPECT_EQ(app::stopNoticeText(QStringLiteral("It exited with code 1."), QStringLiteral("Error: boom")),
              QStringLiteral("The Vandril server stopped unexpectedly. It exited with code 1.\nLast error: Error: boom\n"
                             "Open the panel to start it again, or view the logs to see why."));
    // With neither a reason nor an error line, both parts vanish whole: no trailing space after
    // the first sentence and no empty "Last error:" line.
    EXPECT_EQ(app::stopNoticeText(QString(), QString()),
              QStringLiteral("The Vandril server stopped unexpectedly.\n"
                             "Open the panel to start it again, or view the logs to see why."));
}

} // namespace
} // namespace vandril::test
