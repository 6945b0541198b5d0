/*
 * Feeds canned replies of the launchctl list command to jobStateFromListing and checks the job
 * state that comes back. A reply is the tool's text plus its exit status, and the two rows with a
 * non-zero status expect a default JobState. One loop runs the table and compares field by field,
 * so a failure names the field and, through the trace, the row.
 */
#include "service/launchctl_service_manager.h"

#include <gtest/gtest.h>

using namespace vandril;
using namespace vandril::service;

TEST(LaunchctlServiceManager, ReadsTheJobStateOutOfTheListing)
{
    struct Case {
        const char* name;
        platform::ProcessResult list;
        JobState expected;
    };
    // startsAtLogin is not given here, so a row keeps JobState's default unless notAtLogin changes
    // it: a listing without LoginEntry must read as that default.
    const auto loaded = [](bool running, qint64 pid, std::optional<int> status, QString spawnError = {}) {
        return JobState{true, running, pid, status, std::move(spawnError), 0};
    };
    const auto started = [](JobState state, qint64 ms) {
        state.processStartedMs = ms;
        return state;
    };
    const auto notAtLogin = [](JobState state) {
        state.startsAtLogin = false;
        return state;
    };
    // Wait statuses are kept raw: 256 is exit code 1, 768 is exit code 3 and 9 is death by signal
    // 9. 70000 is above 65535, the most 16 bits hold, so it gives no status while the job still
    // counts as loaded.
    const Case cases[] = {
        {"running",
         {QStringLiteral("{\n\t\"LastExitStatus\" = 256;\n\t\"PID\" = 4242;\n};\n"), 0},
         loaded(true, 4242, 256)},
        {"loaded, not running", {QStringLiteral("{\n\t\"LastExitStatus\" = 0;\n};"), 0}, loaded(false, 0, 0)},
        {"not loaded", {QStringLiteral("Could not find service \"com.vandril.app\" in domain for port"), 113}, {}},
        {"tool missing", {QStringLiteral("Error launching"), -1}, {}},
        {"label before the status",
         {QStringLiteral("{\n\t\"Label\" = \"com.vandril.app\";\n\t\"LastExitStatus\" = 9;\n};\n"), 0},
         loaded(false, 0, 9)},
        {"a status no wait status can be",
         {QStringLiteral("{\n\t\"LastExitStatus\" = 70000;\n};"), 0},
         loaded(false, 0, std::nullopt)},
        {"spawn error with escapes",
         {QStringLiteral("{\n\t\"LastSpawnError\" = \"cannot open \\\"a\\\\b\\\": No such file\";\n};"), 0},
         loaded(false, 0, std::nullopt, QStringLiteral("cannot open \"a\\b\": No such file"))},
        {"when the last process started",
         {QStringLiteral("{\n\t\"LastExitStatus\" = 768;\n\t\"LastStartTime\" = 1767261600000;\n};"), 0},
         started(loaded(false, 0, 768), 1767261600000)},
        {"nothing loads the job at login",
         {QStringLiteral("{\n\t\"LastExitStatus\" = 0;\n\t\"PID\" = 7;\n\t\"LoginEntry\" = false;\n};"), 0},
         notAtLogin(loaded(true, 7, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JobState state = jobStateFromListing(c.list);
        EXPECT_EQ(state.loaded, c.expected.loaded);
        EXPECT_EQ(state.running, c.expected.running);
        EXPECT_EQ(state.pid, c.expected.pid);
        EXPECT_EQ(state.lastWaitStatus, c.expected.lastWaitStatus);
        EXPECT_EQ(state.spawnError, c.expected.spawnError);
        EXPECT_EQ(state.processStartedMs, c.expected.processStartedMs);
        EXPECT_EQ(state.startsAtLogin, c.expected.startsAtLogin);
    }
}
