/*
 * Turns a job record into the text that the list and print commands show. The list form is a
 * dictionary with quoted and escaped strings, while the print form is indented plain text with
 * values as they stand. Both take the record's stored state as given and rely on the caller to say
 * whether the job has a process now. Neither looks at the system itself.
 */
#include "supervisor/report.h"

#include <cstring>
#include <sys/wait.h>

namespace vandril::launchctl {

namespace {

// Backslashes must be doubled before quotes are escaped; the other way round, the backslash added
// in front of each quote would be doubled too and the quote would end the string early. The text
// a"b becomes "a\"b", and a single backslash becomes two.
QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

// Decodes a status as waitpid() fills it in: 256 reads as exit code 1, and 11 as signal 11. The
// exit code and signal macros mean something only after their matching test, hence the order. Any
// other status is shown as its raw number.
QString describeWaitStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return QStringLiteral("exit code %1").arg(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) {
        const int sig = WTERMSIG(waitStatus);
        const char* name = ::strsignal(sig);
        return QStringLiteral("signal %1 (%2)").arg(sig).arg(QString::fromLocal8Bit(name ? name : "unknown"));
    }
    return QStringLiteral("status %1").arg(waitStatus);
}

// Optional lines are left out altogether when they do not apply, so a reader must take a missing
// key as "no" or "unknown". Each value is put in by a single arg() call on its own line, so a
// percent sign in a label or argument is not taken for a placeholder.
QString formatListEntry(const JobRecord& record, bool hasProcess, bool loginEntryMissing)
{
    const JobDefinition& job = record.definition;
    QString out = QStringLiteral("{\n");
    out += QStringLiteral("\t\"LimitLoadToSessionType\" = \"Aqua\";\n");
    out += QStringLiteral("\t\"Label\" = %1;\n").arg(quoted(job.label));
    // A job that has never exited also shows 0 here, the same as one that ended with exit code 0;
    // only the print form tells them apart.
    out += QStringLiteral("\t\"OnDemand\" = %1;\n").arg(job.keepAlive.isOnDemand() ? QStringLiteral("true") : QStringLiteral("false"));
    // The raw wait status, as launchd reports it (256 for exit code 1).
    out += QStringLiteral("\t\"LastExitStatus\" = %1;\n").arg(record.lastWaitStatus.value_or(0));
    // The pid is printed on the caller's word alone; the process in the record is not checked
    // here.
    if (hasProcess)
        out += QStringLiteral("\t\"PID\" = %1;\n").arg(record.process.pid);
    // Ours: when the last process started (milliseconds since the epoch),
    // so that its output files are read from then on only.
    if (record.lastStartMs)
        out += QStringLiteral("\t\"LastStartTime\" = %1;\n").arg(*record.lastStartMs);
    // Ours: why the last start never reached the program (an output file
    // that cannot be opened, say), which its exit status cannot tell.
    if (!record.lastSpawnError.isEmpty())
        out += QStringLiteral("\t\"LastSpawnError\" = %1;\n").arg(quoted(record.lastSpawnError));
    // Ours: RunAtLoad alone does not start the job at login here.
    if (loginEntryMissing)
        out += QStringLiteral("\t\"LoginEntry\" = false;\n");
    out += QStringLiteral("\t\"Program\" = %1;\n").arg(quoted(job.program));
    out += QStringLiteral("\t\"ProgramArguments\" = (\n");
    for (const QString& arg : job.arguments)
        out += QStringLiteral("\t\t%1;\n").arg(quoted(arg));
    out += QStringLiteral("\t);\n");
    out += QStringLiteral("};\n");
    return out;
}

// Unlike the list form, nothing is quoted or escaped, so the result is for people to read and
// cannot be split back into exact values.
QString formatPrint(const JobRecord& record, uid_t uid, bool hasProcess, bool enabled)
{
    const JobDefinition& job = record.definition;
    const QString domain = QStringLiteral("gui/%1").arg(uid);
    QString out = domain + QLatin1Char('/') + job.label + QStringLiteral(" = {\n");
    // Every line inside the outer braces gets one tab here; entries of a nested block bring a
    // second tab of their own.
    const auto line = [&out](const QString& text) { out += QLatin1Char('\t') + text + QLatin1Char('\n'); };
    const auto blank = [&out]() { out += QLatin1Char('\n'); };

    line(QStringLiteral("active count = %1").arg(hasProcess ? 1 : 0));
    line(QStringLiteral("path = ") + job.plistPath);
    line(QStringLiteral("type = LaunchAgent"));
    line(QStringLiteral("state = ") + (hasProcess ? QStringLiteral("running") : QStringLiteral("not running")));
    blank();
    line(QStringLiteral("program = ") + job.program);
    line(QStringLiteral("arguments = {"));
    for (const QString& arg : job.arguments)
        line(QLatin1Char('\t') + arg);
    line(QStringLiteral("}"));
    blank();
    if (!job.workingDirectory.isEmpty()) {
        line(QStringLiteral("working directory = ") + job.workingDirectory);
        blank();
    }
    // An empty path means that no output file was set, and the stream is reported as /dev/null.
    line(QStringLiteral("stdout path = ") + (job.standardOutPath.isEmpty() ? QStringLiteral("/dev/null") : job.standardOutPath));
    line(QStringLiteral("stderr path = ") + (job.standardErrorPath.isEmpty() ? QStringLiteral("/dev/null") : job.standardErrorPath));
    if (!job.environment.isEmpty()) {
        line(QStringLiteral("environment = {"));
        for (auto it = job.environment.cbegin(); it != job.environment.cend(); ++it)
            line(QLatin1Char('\t') + it.key() + QStringLiteral(" => ") + it.value());
        line(QStringLiteral("}"));
    }
    blank();
    line(QStringLiteral("domain = ") + domain);
    line(QStringLiteral("runs = %1").arg(record.runs));
    if (hasProcess)
        line(QStringLiteral("pid = %1").arg(record.process.pid));
    // The empty case has to come first, as the two others read the stored status. A status of 256
    // gives "last exit code = 1", while 15 is reported as a terminating signal.
    if (!record.lastWaitStatus)
        line(QStringLiteral("last exit code = (never exited)"));
    else if (WIFSIGNALED(*record.lastWaitStatus))
        line(QStringLiteral("last terminating signal = ") + describeWaitStatus(*record.lastWaitStatus));
    else
        line(QStringLiteral("last exit code = %1").arg(WEXITSTATUS(*record.lastWaitStatus)));
    if (!record.lastSpawnError.isEmpty())
        line(QStringLiteral("last spawn error = ") + record.lastSpawnError);
    blank();
    line(QStringLiteral("run at load = ") + (job.runAtLoad ? QStringLiteral("true") : QStringLiteral("false")));
    line(QStringLiteral("keep alive = ") + job.keepAlive.describe());
    // Services are enabled unless disabled; the line only records an
    // explicit enable, so its absence must not read as "disabled".
    if (enabled)
        line(QStringLiteral("enabled = true"));
    line(QStringLiteral("supervisor pid = %1").arg(record.supervisor.pid));
    out += QStringLiteral("}\n");
    return out;
}

} // namespace vandril::launchctl
