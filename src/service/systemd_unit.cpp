/*
 * Turns a LaunchAgent dictionary into the text of a systemd service unit, and turns the properties
 * systemd reports for a unit back into a JobState or a readable description. On the way out,
 * renderSystemdUnit checks the command, the environment and the paths before it writes them, and
 * the first one it cannot express ends the rendering with an Error, so a caller never gets half a
 * unit. On the way back, the functions work on property maps the caller has already fetched and
 * make no bus calls themselves. Nothing is remembered from one call to the next, so they can be
 * called in any order.
 */
#include "service/systemd_unit.h"

#include "service/launch_agent.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace vandril::service {

using namespace Qt::StringLiterals;

namespace {

namespace Keys = LaunchAgentKeys;

// What launchd waits between two runs of a job that keeps ending.
constexpr int kRestartSeconds = 10;

// A unit file is read line by line, so a newline inside a value would end its setting and let the
// rest be read as another one. Such text is refused rather than escaped.
bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Inside double quotes systemd reads C escapes, and everywhere it expands
// %-specifiers.
QString escapedInQuotes(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    // One pass over the input, so that a backslash added here is not itself escaped again: 50%"x
    // becomes 50%%\"x.
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            escaped += u'\\';
        else if (c == u'%')
            escaped += u'%';
        escaped += c;
    }
    return escaped;
}

// A path setting that systemd takes as it stands (no quotes), after its
// specifiers.
QString escapedPath(const QString& path)
{
    // QString::replace changes the string in place, hence the copy.
    QString escaped = path;
    return escaped.replace(u'%', u"%%"_s);
}

Error refused(const QString& what, const QString& why)
{
    return Error{QCoreApplication::translate("SystemdUnit", "The LaunchAgent's %1 cannot be used by systemd: %2.")
                     .arg(what, why)};
}

// KeepAlive as launchd reads it: true always restarts; a dictionary with
// Crashed restarts a process that did not end by itself.
QString restartPolicy(const QVariant& keepAlive)
{
    // An empty result means no restart policy, and the unit then gets no Restart= line. The type
    // is checked strictly: a KeepAlive of text or a number, or a dictionary whose Crashed is
    // missing or false, also ends up empty.
    if (keepAlive.typeId() == QMetaType::Bool)
        return keepAlive.toBool() ? u"always"_s : QString();
    if (keepAlive.typeId() == QMetaType::QVariantMap) {
        const QVariant crashed = keepAlive.toMap().value(u"Crashed"_s);
        if (crashed.typeId() == QMetaType::Bool && crashed.toBool())
            return u"on-abnormal"_s;
    }
    return {};
}

} // namespace

// The quotes keep a word with spaces, or an empty one, as a single argument. As an argument, a$b
// becomes "a$$b"; as the program it stays "a$b".
QString quotedCommandWord(const QString& word, bool program)
{
    QString escaped = escapedInQuotes(word);
    // Every word but the program goes through variable substitution, where
    // $$ stands for one $.
    if (!program)
        escaped.replace(u'$', u"$$"_s);
    return u'"' + escaped + u'"';
}

// Name and value are quoted as one piece, so a value with spaces stays one assignment. A $ is left
// single here, as Environment= does no variable substitution.
QString quotedEnvironmentAssignment(const QString& name, const QString& value)
{
    return u'"' + escapedInQuotes(name + u'=' + value) + u'"';
}

Result<QString> renderSystemdUnit(const QVariantMap& agent, const QString& standardOutput, const QString& standardError)
{
    const std::optional<QStringList> arguments = programArgumentsOf(agent);
    // This must come before the use of first() below, which needs a list that is not empty.
    if (!arguments || arguments->isEmpty())
        return refused(u"ProgramArguments"_s, QCoreApplication::translate("SystemdUnit", "it names no program"));
    if (!QDir::isAbsolutePath(arguments->first()))
        return refused(
            QCoreApplication::translate("SystemdUnit", "program"),
            QCoreApplication::translate("SystemdUnit", "\"%1\" is not an absolute path").arg(arguments->first()));
    QStringList words;
    // Index 0 is the program, so the number in the message below counts from there: argument 1 is
    // the first word after the program.
    for (qsizetype i = 0; i < arguments->size(); ++i) {
        const QString& word = arguments->at(i);
        if (hasControlCharacter(word))
            return refused(u"ProgramArguments"_s,
                           QCoreApplication::translate("SystemdUnit", "argument %1 holds a control character").arg(i));
        words << quotedCommandWord(word, i == 0);
    }

    QStringList environment;
    // Without the key the variant is invalid, the map below is empty and no Environment= line is
    // written. A value of another type is refused instead of being dropped silently.
    const QVariant env = agent.value(Keys::environmentVariables);
    if (env.isValid() && env.typeId() != QMetaType::QVariantMap)
        return refused(u"EnvironmentVariables"_s, QCoreApplication::translate("SystemdUnit", "it is not a dictionary"));
    static const QRegularExpression validName(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    // The map iterates in key order, so the same agent renders to the same text each time.
    // SystemdServiceManager::load relies on that: it compares the text with the file on disk and
    // skips the write and the reload when they match.
    const QVariantMap variables = env.toMap();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (!validName.match(it.key()).hasMatch())
            return refused(u"EnvironmentVariables"_s,
                           QCoreApplication::translate("SystemdUnit", "\"%1\" is not a variable name").arg(it.key()));
        if (it.value().typeId() != QMetaType::QString)
            return refused(u"EnvironmentVariables"_s,
                           QCoreApplication::translate("SystemdUnit", "%1 is not text").arg(it.key()));
        if (hasControlCharacter(it.value().toString()))
            return refused(u"EnvironmentVariables"_s,
                           QCoreApplication::translate("SystemdUnit", "%1 holds a control character").arg(it.key()));
        environment << u"Environment="_s + quotedEnvironmentAssignment(it.key(), it.value().toString());
    }

    const QString workingDirectory = agent.value(Keys::workingDirectory).toString();
    // The path is written without quotes, where blanks at either end would be lost and name
    // another folder. An empty path passes and leaves the setting out.
    if (!workingDirectory.isEmpty()
        && (!QDir::isAbsolutePath(workingDirectory) || hasControlCharacter(workingDirectory)
            || workingDirectory != workingDirectory.trimmed())) {
        return refused(
            u"WorkingDirectory"_s,
            QCoreApplication::translate("SystemdUnit", "\"%1\" is not an absolute path").arg(workingDirectory));
    }
    for (const QString& output : {standardOutput, standardError}) {
        if (hasControlCharacter(output) || output != output.trimmed())
            return refused(QCoreApplication::translate("SystemdUnit", "log files"),
                           QCoreApplication::translate("SystemdUnit", "\"%1\" cannot be named in a unit").arg(output));
    }

    QStringList lines{u"[Unit]"_s, u"Description=Vandril server"_s, QString(), u"[Service]"_s,
                      // A program that cannot be run fails the start itself.
                      u"Type=exec"_s, u"ExecStart="_s + words.join(u' ')};
    lines << environment;
    if (!workingDirectory.isEmpty())
        lines << u"WorkingDirectory="_s + escapedPath(workingDirectory);
    lines << u"StandardOutput=append:"_s + escapedPath(standardOutput)
          << u"StandardError=append:"_s + escapedPath(standardError);
    // Both lines depend on the policy: without one, no RestartSec= is written either.
    if (const QString restart = restartPolicy(agent.value(Keys::keepAlive)); !restart.isEmpty())
        lines << u"Restart="_s + restart << u"RestartSec="_s + QString::number(kRestartSeconds);
    lines << QString() << u"[Install]"_s << u"WantedBy=default.target"_s;
    return QString(lines.join(u'\n') + u'\n');
}

// ASCII letters and digits stay, and each other UTF-8 byte becomes _ and two hex digits:
// my-job.service ends the path as my_2djob_2eservice. The result has to match the manager's own
// path for the unit, or the PropertiesChanged subscription hears nothing.
QString systemdUnitObjectPath(const QString& unitName)
{
    QString path = u"/org/freedesktop/systemd1/unit/"_s;
    for (const char byte : unitName.toUtf8()) {
        // Where char is signed, a byte from 0x80 up would be negative and give the wrong hex
        // digits.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            path += QLatin1Char(byte);
        else
            path += u'_' + QString::number(c, 16).rightJustified(2, u'0');
    }
    return path;
}

namespace {

// si_code values of the process that ended.
constexpr int kExited = 1;
constexpr int kKilled = 2;
constexpr int kDumped = 3;
// systemd's own exit statuses for a process it could not set up or run
// (200 CHDIR, 203 EXEC, 209 STDOUT, …).
constexpr int kFirstSetupStatus = 200;
constexpr int kLastSetupStatus = 243;

QString unitOverrides(const QVariantMap& unit, const QString& ourUnitFile)
{
    // systemd's own names for what changes a unit, in every language: the
    // diagnostics report quotes this too, and it stays English.
    QStringList found;
    if (const QStringList dropIns = unit.value(u"DropInPaths"_s).toStringList(); !dropIns.isEmpty())
        found << u"drop-ins %1"_s.arg(dropIns.join(u", "_s));
    const QString fragment = unit.value(u"FragmentPath"_s).toString();
    // With no path of our own to compare, or none reported, the unit file is not counted as an
    // override.
    if (!ourUnitFile.isEmpty() && !fragment.isEmpty() && fragment != ourUnitFile)
        found << u"the unit file %1"_s.arg(fragment);
    return found.join(u"; "_s);
}

} // namespace

JobState jobStateFromUnitProperties(const QVariantMap& unit, const QVariantMap& service, const QString& ourUnitFile)
{
    JobState state;
    const QString load = unit.value(u"LoadState"_s).toString();
    const QString fileState = unit.value(u"UnitFileState"_s).toString();
    // Set before the early return below, since a masked unit does not have the load state "loaded"
    // and would otherwise look merely absent.
    state.masked = load == u"masked"_s || fileState.startsWith(u"masked"_s);
    state.loaded = load == u"loaded"_s;
    if (!state.loaded)
        return state;
    // Other file states, such as static or an empty one, leave startsAtLogin at its default:
    // neither answer is claimed.
    if (fileState == u"enabled"_s || fileState == u"enabled-runtime"_s)
        state.startsAtLogin = true;
    else if (fileState == u"disabled"_s || fileState.startsWith(u"linked"_s))
        state.startsAtLogin = false;
    state.overriddenBy = unitOverrides(unit, ourUnitFile);
    const QString active = unit.value(u"ActiveState"_s).toString();
    // A unit that is still activating, for instance while it waits for its next restart, counts as
    // not running and gets pid 0.
    state.running = active == u"active"_s || active == u"reloading"_s;
    state.pid = state.running ? service.value(u"MainPID"_s).toLongLong() : 0;
    const int code = service.value(u"ExecMainCode"_s).toInt();
    const int status = service.value(u"ExecMainStatus"_s).toInt();
    // Packs systemd's separate code and status into one number laid out as waitpid reports it. An
    // exit with status 3 gives 3 << 8 = 768, signal 9 gives 9, and signal 11 with a core dump
    // gives 11 | 0x80 = 139. Other combinations, such as code 0, leave the field untouched.
    if (code == kExited && status >= 0 && status <= 0xff)
        state.lastWaitStatus = status << 8;
    else if ((code == kKilled || code == kDumped) && status > 0 && status < 0x7f)
        state.lastWaitStatus = status | (code == kDumped ? 0x80 : 0);
    // Adds to the wait status rather than replacing it: exit status 203 gives both 203 << 8 and
    // this text.
    if (code == kExited && status >= kFirstSetupStatus && status <= kLastSetupStatus) {
        state.spawnError = QCoreApplication::translate(
                               "SystemdUnit", "systemd could not set up or run the program (exit status %1, result %2)")
                               .arg(status)
                               .arg(service.value(u"Result"_s).toString());
    }
    state.restarts = service.value(u"NRestarts"_s).toInt();
    // Microseconds since the epoch; 0 for a process never started.
    if (const qulonglong started = service.value(u"ExecMainStartTimestamp"_s).toULongLong(); started > 0)
        state.processStartedMs = static_cast<qint64>(started / 1000);
    const QString result = service.value(u"Result"_s).toString();
    // An empty result means the service properties did not arrive, which is not taken for a
    // failure.
    state.lastRunFailed = !result.isEmpty() && result != u"success"_s;
    return state;
}

// Returns empty text when the load state is missing or not-found. SystemdServiceManager::describe
// puts the failure text in its place if the query itself failed.
QString describeUnitProperties(const QVariantMap& unit, const QVariantMap& service)
{
    const QString load = unit.value(u"LoadState"_s).toString();
    if (load.isEmpty() || load == u"not-found"_s)
        return {};
    QStringList lines;
    // Texts that share a line go into one arg() call, which fills the places in a single pass: a
    // description containing %2 is then not mistaken for a place to fill.
    lines << u"%1 - %2"_s.arg(unit.value(u"Id"_s).toString(), unit.value(u"Description"_s).toString())
          << u"Loaded: %1 (%2; %3)"_s.arg(load, unit.value(u"FragmentPath"_s).toString(),
                                          unit.value(u"UnitFileState"_s).toString())
          << u"Active: %1 (%2)"_s.arg(unit.value(u"ActiveState"_s).toString(), unit.value(u"SubState"_s).toString())
          << u"Main PID: %1"_s.arg(service.value(u"MainPID"_s).toLongLong())
          << u"Last exit: code %1, status %2"_s.arg(service.value(u"ExecMainCode"_s).toInt())
                 .arg(service.value(u"ExecMainStatus"_s).toInt())
          << u"Result: %1"_s.arg(service.value(u"Result"_s).toString())
          << u"Restarts: %1"_s.arg(service.value(u"NRestarts"_s).toUInt());
    if (const QStringList dropIns = unit.value(u"DropInPaths"_s).toStringList(); !dropIns.isEmpty())
        lines << u"Drop-ins: %1"_s.arg(dropIns.join(u", "_s));
    return lines.join(u'\n');
}

} // namespace vandril::service
