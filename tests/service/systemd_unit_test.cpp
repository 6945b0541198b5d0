/*
 * Checks how a LaunchAgent is turned into a systemd unit and how systemd's view of that unit is
 * turned back into a job state. Agents built as variant maps go through renderSystemdUnit, and the
 * unit text, or the error when an agent cannot be expressed, is compared with exact strings. The
 * later tests pass property maps shaped like systemd's own to jobStateFromUnitProperties and
 * compare the fields of the JobState. Inputs are maps and strings written in the tests, which
 * share only two log paths and two small helpers.
 */
#include "service/systemd_unit.h"

#include <gtest/gtest.h>

using namespace vandril;
using namespace vandril::service;
using namespace Qt::StringLiterals;

namespace {

const QString kOut = u"/home/u/.local/state/Vandril/stdout.log"_s;
const QString kErr = u"/home/u/.local/state/Vandril/stderr.log"_s;

// The environment map is inserted even when it is empty, so these agents also show that an empty
// one is accepted. KeepAlive and WorkingDirectory are left out; tests that need them insert them
// or build a map of their own.
QVariantMap agentWith(const QVariantList& arguments, const QVariantMap& environment = {})
{
    return {{u"Label"_s, u"com.vandril.app"_s},
            {u"ProgramArguments"_s, arguments},
            {u"EnvironmentVariables"_s, environment}};
}

// The lines of the unit that start with `key`.
QStringList linesOf(const QString& unit, const QString& key)
{
    // Matching is by prefix and keeps the unit's order, so the end of the key matters:
    // "Environment=" finds that setting alone, while "Restart" finds both Restart= and
    // RestartSec=.
    QStringList found;
    for (const QString& line : unit.split(u'\n')) {
        if (line.startsWith(key))
            found << line;
    }
    return found;
}

} // namespace

TEST(SystemdUnit, AWholeUnitFromTheLaunchAgentWeWrite)
{
    // The variables are given as PORT, DATA_DIR, NODE_ENV but expected as DATA_DIR, NODE_ENV,
    // PORT, because a QVariantMap iterates in key order. That keeps the unit text the same for the
    // same agent.
    const QVariantMap agent{
        {u"Label"_s, u"com.vandril.app"_s},
        {u"ProgramArguments"_s, QVariantList{u"/opt/vandril/Contents/Helpers/vandril"_s}},
        {u"WorkingDirectory"_s, u"/home/u/.local/share/Vandril"_s},
        {u"EnvironmentVariables"_s,
         QVariantMap{{u"PORT"_s, u"8080"_s}, {u"DATA_DIR"_s, u"/home/u/.local/share/Vandril"_s},
                     {u"NODE_ENV"_s, u"production"_s}}},
        {u"RunAtLoad"_s, true},
        {u"KeepAlive"_s, QVariantMap{{u"Crashed"_s, true}}},
    };
    const auto unit = renderSystemdUnit(agent, kOut, kErr);
    // Must stop the test on failure, since the next check reads the value of the result.
    ASSERT_TRUE(unit.ok()) << qPrintable(unit.error().message);
    // The whole text is compared, so a change in the order of settings, a blank line or the final
    // newline fails here even where systemd would not care.
    EXPECT_EQ(unit.value(), u"[Unit]\n"
                            "Description=Vandril server\n"
                            "\n"
                            "[Service]\n"
                            "Type=exec\n"
                            "ExecStart=\"/opt/vandril/Contents/Helpers/vandril\"\n"
                            "Environment=\"DATA_DIR=/home/u/.local/share/Vandril\"\n"
                            "Environment=\"NODE_ENV=production\"\n"
                            "Environment=\"PORT=8080\"\n"
                            "WorkingDirectory=/home/u/.local/share/Vandril\n"
                            "StandardOutput=append:/home/u/.local/state/Vandril/stdout.log\n"
                            "StandardError=append:/home/u/.local/state/Vandril/stderr.log\n"
                            "Restart=on-abnormal\n"
                            "RestartSec=10\n"
                            "\n"
                            "[Install]\n"
                            "WantedBy=default.target\n"_s);
}

TEST(SystemdUnit, CommandLineWordsReadBackAsWritten)
{
    struct Case {
        const char* name;
        QString argument;
        QString quoted;
    };
    const Case cases[] = {
        {"plain", u"--flag"_s, u"\"--flag\""_s},
        {"empty", QString(), u"\"\""_s},
        {"spaces", u"a b  c"_s, u"\"a b  c\""_s},
        {"double quote", u"say \"hi\""_s, u"\"say \\\"hi\\\"\""_s},
        {"single quote", u"it's"_s, u"\"it's\""_s},
        {"backslash", u"C:\\dir\\"_s, u"\"C:\\\\dir\\\\\""_s},
        {"dollar", u"$HOME ${X}"_s, u"\"$$HOME $${X}\""_s},
        {"percent", u"100%h"_s, u"\"100%%h\""_s},
        {"semicolon alone", u";"_s, u"\";\""_s},
        {"non-ASCII", u"caf\u00e9 \u6f22"_s, u"\"caf\u00e9 \u6f22\""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The word is checked alone first, then inside a rendered unit, so a failure shows whether
        // the quoting or the renderer's use of it changed.
        EXPECT_EQ(quotedCommandWord(c.argument), c.quoted);
        const auto unit = renderSystemdUnit(agentWith({u"/bin/server"_s, c.argument}), kOut, kErr);
        ASSERT_TRUE(unit.ok());
        // Comparing the whole list also proves that the argument produced no second ExecStart=
        // line.
        EXPECT_EQ(linesOf(unit.value(), u"ExecStart="_s), QStringList{u"ExecStart=\"/bin/server\" "_s + c.quoted});
    }
    // The program is taken literally: no variable substitution, specifiers still.
    EXPECT_EQ(quotedCommandWord(u"/opt/a $b%/srv"_s, true), u"\"/opt/a $b%%/srv\""_s);
}

TEST(SystemdUnit, EnvironmentValuesReadBackAsWritten)
{
    struct Case {
        const char* name;
        QString value;
        QString line;
    };
    // The quotes enclose the whole assignment, name included, so spaces stay in the value. The
    // first = ends the name, which is why the value a=b needs no escape and gives V=a=b.
    const Case cases[] = {
        {"plain", u"8080"_s, u"Environment=\"V=8080\""_s},
        {"empty", QString(), u"Environment=\"V=\""_s},
        {"spaces", u"/home/u/My Data"_s, u"Environment=\"V=/home/u/My Data\""_s},
        // Environment= does no variable substitution: $ stays one $.
        {"dollar", u"$HOME"_s, u"Environment=\"V=$HOME\""_s},
        {"percent", u"50%"_s, u"Environment=\"V=50%%\""_s},
        {"quotes", u"a\"b'c"_s, u"Environment=\"V=a\\\"b'c\""_s},
        {"backslash", u"a\\b"_s, u"Environment=\"V=a\\\\b\""_s},
        {"equals", u"a=b"_s, u"Environment=\"V=a=b\""_s},
        {"non-ASCII", u"\u00fcber"_s, u"Environment=\"V=\u00fcber\""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto unit = renderSystemdUnit(agentWith({u"/bin/server"_s}, {{u"V"_s, c.value}}), kOut, kErr);
        ASSERT_TRUE(unit.ok());
        EXPECT_EQ(linesOf(unit.value(), u"Environment="_s), QStringList{c.line});
    }
}

TEST(SystemdUnit, RefusesWhatAUnitCannotCarry)
{
    struct Case {
        const char* name;
        QVariantMap agent;
        QString error;
    };
    // A line feed would end the setting and let the rest of the text be read as a line of its own,
    // here an ExecStartPre= or a section header, so it is refused rather than escaped. Arguments
    // are numbered with the program as 0, which makes the word after /bin/server argument 1. The
    // number 8080 is refused, not converted to text.
    const Case cases[] = {
        {"no program", {{u"Label"_s, u"com.vandril.app"_s}},
         u"The LaunchAgent's ProgramArguments cannot be used by systemd: it names no program."_s},
        {"relative program", agentWith({u"vandril"_s}),
         u"The LaunchAgent's program cannot be used by systemd: \"vandril\" is not an absolute path."_s},
        {"line feed in an argument", agentWith({u"/bin/server"_s, u"a\nExecStartPre=/bin/evil"_s}),
         u"The LaunchAgent's ProgramArguments cannot be used by systemd: argument 1 holds a control character."_s},
        {"line feed in a value", agentWith({u"/bin/server"_s}, {{u"V"_s, u"a\n[Service]"_s}}),
         u"The LaunchAgent's EnvironmentVariables cannot be used by systemd: V holds a control character."_s},
        {"a name systemd refuses", agentWith({u"/bin/server"_s}, {{u"A B"_s, u"x"_s}}),
         u"The LaunchAgent's EnvironmentVariables cannot be used by systemd: \"A B\" is not a variable name."_s},
        {"a value that is not text", agentWith({u"/bin/server"_s}, {{u"PORT"_s, 8080}}),
         u"The LaunchAgent's EnvironmentVariables cannot be used by systemd: PORT is not text."_s},
        {"relative working folder",
         QVariantMap{{u"ProgramArguments"_s, QVariantList{u"/bin/server"_s}}, {u"WorkingDirectory"_s, u"data"_s}},
         u"The LaunchAgent's WorkingDirectory cannot be used by systemd: \"data\" is not an absolute path."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto unit = renderSystemdUnit(c.agent, kOut, kErr);
        // An agent that rendered after all has no error to read, so the test stops here.
        ASSERT_FALSE(unit.ok());
        EXPECT_EQ(unit.error().message, c.error);
    }
}

TEST(SystemdUnit, KeepAliveBecomesTheRestartPolicy)
{
    struct Case {
        const char* name;
        QVariant keepAlive;
        QStringList lines;
    };
    // RestartSec= comes only together with a policy; without one, neither line is written. A
    // Crashed of false counts the same as no KeepAlive at all. The policy on-abnormal restarts
    // after a signal but not after an ordinary exit with an error status.
    const Case cases[] = {
        {"restart after a crash", QVariantMap{{u"Crashed"_s, true}}, {u"Restart=on-abnormal"_s, u"RestartSec=10"_s}},
        {"always", true, {u"Restart=always"_s, u"RestartSec=10"_s}},
        {"never", false, {}},
        {"absent", QVariant(), {}},
        {"crashed false", QVariantMap{{u"Crashed"_s, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap agent = agentWith({u"/bin/server"_s});
        // An invalid QVariant stands for a missing key, so the agent is rendered without KeepAlive
        // instead of with an empty value.
        if (c.keepAlive.isValid())
            agent.insert(u"KeepAlive"_s, c.keepAlive);
        const auto unit = renderSystemdUnit(agent, kOut, kErr);
        ASSERT_TRUE(unit.ok());
        // The key has no = on purpose: it catches Restart= and RestartSec= together, and an empty
        // list shows that both are absent.
        EXPECT_EQ(linesOf(unit.value(), u"Restart"_s), c.lines);
    }
}

TEST(SystemdUnit, LogFilesAndWorkingFolderKeepTheirSpecifiersLiteral)
{
    QVariantMap agent = agentWith({u"/bin/server"_s});
    agent.insert(u"WorkingDirectory"_s, u"/home/u/100% data"_s);
    const auto unit = renderSystemdUnit(agent, u"/logs/%i out.log"_s, u"/logs/err.log"_s);
    ASSERT_TRUE(unit.ok());
    // The percent sign is doubled, but unlike a command word the path gets no quotes, even with a
    // space in it.
    EXPECT_EQ(linesOf(unit.value(), u"WorkingDirectory="_s), QStringList{u"WorkingDirectory=/home/u/100%% data"_s});
    EXPECT_EQ(linesOf(unit.value(), u"StandardOutput="_s), QStringList{u"StandardOutput=append:/logs/%%i out.log"_s});
}

TEST(SystemdUnit, ObjectPathEscapesEveryByteButLettersAndDigits)
{
    EXPECT_EQ(systemdUnitObjectPath(u"com.vandril.app.service"_s),
              u"/org/freedesktop/systemd1/unit/com_2evandril_2eapp_2eservice"_s);
    // Each other byte becomes _ and its two hex digits: - is 2d and _ is 5f. Escaping the
    // underscore too keeps a literal _2d in a name distinct from an escaped dash.
    EXPECT_EQ(systemdUnitObjectPath(u"a-b_c"_s), u"/org/freedesktop/systemd1/unit/a_2db_5fc"_s);
}

TEST(SystemdUnit, JobStateFromTheUnitsProperties)
{
    struct Case {
        const char* name;
        QVariantMap unit;
        QVariantMap service;
        JobState expected;
    };
    const auto unit = [](const char* active) {
        return QVariantMap{{u"LoadState"_s, u"loaded"_s}, {u"ActiveState"_s, QString::fromLatin1(active)}};
    };
    // The process id and restart count are unsigned and the two exit fields signed, the types
    // systemd uses on D-Bus.
    const auto service = [](uint pid, int code, int status, uint restarts = 0, const char* result = "success") {
        return QVariantMap{{u"MainPID"_s, pid},
                           {u"ExecMainCode"_s, code},
                           {u"ExecMainStatus"_s, status},
                           {u"NRestarts"_s, restarts},
                           {u"Result"_s, QString::fromLatin1(result)}};
    };
    // The expected wait status is packed as waitpid does it: exit status 1 gives 1 << 8 = 256,
    // signal 9 gives 9, and signal 11 with a core dump gives 11 + 128 = 139. An exit code field of
    // 0 means no process has ended, so there is no status, whereas a clean exit gives 0. While
    // starting, the pid is reported as 0 although systemd already names 4242.
    const Case cases[] = {
        {"no unit file", {{u"LoadState"_s, u"not-found"_s}, {u"ActiveState"_s, u"inactive"_s}}, {}, {}},
        {"running", unit("active"), service(4242, 0, 0, 2), {true, true, 4242, std::nullopt, {}, 2}},
        {"starting", unit("activating"), service(4242, 0, 0), {true, false, 0, std::nullopt, {}, 0}},
        {"exited with status 1", unit("failed"), service(0, 1, 1, 0, "exit-code"), {true, false, 0, 256, {}, 0}},
        {"stopped cleanly", unit("inactive"), service(0, 1, 0), {true, false, 0, 0, {}, 0}},
        {"killed by signal 9", unit("activating"), service(0, 2, 9, 3, "signal"), {true, false, 0, 9, {}, 3}},
        {"dumped core on signal 11", unit("failed"), service(0, 3, 11, 0, "core-dump"), {true, false, 0, 139, {}, 0}},
        {"program could not be run", unit("failed"), service(0, 1, 203, 0, "exit-code"),
         {true, false, 0, 203 << 8,
          u"systemd could not set up or run the program (exit status 203, result exit-code)"_s, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JobState state = jobStateFromUnitProperties(c.unit, c.service);
        EXPECT_EQ(state.loaded, c.expected.loaded);
        EXPECT_EQ(state.running, c.expected.running);
        EXPECT_EQ(state.pid, c.expected.pid);
        EXPECT_EQ(state.lastWaitStatus, c.expected.lastWaitStatus);
        EXPECT_EQ(state.spawnError, c.expected.spawnError);
        EXPECT_EQ(state.restarts, c.expected.restarts);
    }
}

TEST(SystemdUnit, MaskEnablementOverridesAndFailureFromTheUnitsProperties)
{
    const QString ours = u"/home/u/.config/systemd/user/com.vandril.app.service"_s;
    struct Case {
        const char* name;
        QVariantMap unit;
        QString result;
        bool masked;
        // Three answers: enabled gives true, disabled and linked give false, and states such as
        // static or masked give no value.
        std::optional<bool> startsAtLogin;
        QString overriddenBy;
        bool lastRunFailed;
    };
    // A case may bring its own FragmentPath, which is kept; the load, active and file states are
    // overwritten.
    const auto loaded = [&](const char* fileState, QVariantMap more = {}) {
        more.insert(u"LoadState"_s, u"loaded"_s);
        more.insert(u"ActiveState"_s, u"inactive"_s);
        more.insert(u"UnitFileState"_s, QString::fromLatin1(fileState));
        if (!more.contains(u"FragmentPath"_s))
            more.insert(u"FragmentPath"_s, ours);
        return more;
    };
    // A runtime mask is recognised by the unit file state alone, as its load state here is still
    // loaded. A masked unit's /dev/null path is not reported as an override, though it differs
    // from ours.
    const Case cases[] = {
        {"masked by a link to /dev/null",
         {{u"LoadState"_s, u"masked"_s}, {u"UnitFileState"_s, u"masked"_s}, {u"FragmentPath"_s, u"/dev/null"_s}},
         u"success"_s,
         true,
         std::nullopt,
         {},
         false},
        {"masked for this boot only", loaded("masked-runtime"), u"success"_s, true, std::nullopt, {}, false},
        {"enabled", loaded("enabled"), u"success"_s, false, true, {}, false},
        {"disabled by hand", loaded("disabled"), u"success"_s, false, false, {}, false},
        {"linked, not enabled", loaded("linked"), u"success"_s, false, false, {}, false},
        {"a state that says nothing of login", loaded("static"), u"success"_s, false, std::nullopt, {}, false},
        {"a drop-in", loaded("enabled", {{u"DropInPaths"_s, QStringList{ours + u".d/exec.conf"_s}}}), u"success"_s,
         false, true, u"drop-ins %1.d/exec.conf"_s.arg(ours), false},
        {"a unit file that comes first", loaded("enabled", {{u"FragmentPath"_s, u"/etc/systemd/user/x.service"_s}}),
         u"success"_s, false, true, u"the unit file /etc/systemd/user/x.service"_s, false},
        {"crashed", loaded("enabled"), u"signal"_s, false, true, {}, true},
        {"exited with an error", loaded("enabled"), u"exit-code"_s, false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path of our own unit file is what FragmentPath is compared with to find a unit that
        // takes precedence.
        const JobState state = jobStateFromUnitProperties(c.unit, {{u"Result"_s, c.result}}, ours);
        EXPECT_EQ(state.masked, c.masked);
        EXPECT_EQ(state.startsAtLogin, c.startsAtLogin);
        EXPECT_EQ(state.overriddenBy, c.overriddenBy);
        EXPECT_EQ(state.lastRunFailed, c.lastRunFailed);
    }
    // What the last process wrote is told from what an earlier run wrote by
    // when it started.
    const QVariantMap unit{{u"LoadState"_s, u"loaded"_s}, {u"ActiveState"_s, u"failed"_s}};
    // Systemd counts microseconds: 1767225600123456 / 1000 leaves 1767225600123, and the remaining
    // 456 are dropped.
    EXPECT_EQ(jobStateFromUnitProperties(unit, {{u"ExecMainStartTimestamp"_s, qulonglong(1767225600123456)}})
                  .processStartedMs,
              std::optional<qint64>(1767225600123));
    // A timestamp of 0 means that no process was started, so it must not become a date in 1970.
    EXPECT_EQ(jobStateFromUnitProperties(unit, {{u"ExecMainStartTimestamp"_s, qulonglong(0)}}).processStartedMs,
              std::nullopt);
}
