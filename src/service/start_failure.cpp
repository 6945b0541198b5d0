/*
 * Turns what is known about a failed start or an incomplete stop into one translated sentence, or
 * an empty string when there is nothing to tell. startFailureReason() tests its facts from the
 * most specific cause down, and the first match wins. The serverLeftRunning() pair relies on
 * isOwnServer() to tell our server from another program on the port.
 */
#include "service/start_failure.h"

#include "service/server_exit.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vandril::service {

bool isOwnServer(const platform::PortOwner& owner, qint64 jobPid, const QString& programPath)
{
    // Zero stands for an unknown pid on either side, so without the first test two unknowns would
    // match.
    if (owner.pid > 0 && owner.pid == jobPid)
        return true;
    if (owner.executable.isEmpty() || programPath.isEmpty())
        return false;
    // Canonical paths resolve symbolic links, so two names of one file compare equal. A missing
    // file gives an empty path, which must not match another empty one.
    const QString program = QFileInfo(programPath).canonicalFilePath();
    return !program.isEmpty() && QFileInfo(owner.executable).canonicalFilePath() == program;
}

QString serverLeftRunning(const std::optional<platform::PortOwner>& owner, const QString& programPath)
{
    // Stopped: no job, so only the program file can tell it is ours.
    if (!owner || !isOwnServer(*owner, 0, programPath))
        return {};
    if (owner->pid > 0) {
        return QCoreApplication::translate("StartFailure",
                                           "The server is still running (pid %1), started outside this session's "
                                           "service manager.")
            .arg(owner->pid);
    }
    return QCoreApplication::translate("StartFailure",
                                       "The server is still running, started outside this session's service manager.");
}

QString serverLeftRunning(const platform::PortOwnerLookup& lookup, qint64 port, const QString& programPath)
{
    // The range is checked before the cast, as 65537 would wrap to port 1.
    if (!lookup || port <= 0 || port > 65535)
        return {};
    return serverLeftRunning(lookup(static_cast<quint16>(port)), programPath);
}

QString startFailureReason(const StartFailureFacts& facts)
{
    // The program never ran, so its exit status is the service manager's.
    if (!facts.spawnError.isEmpty())
        return QCoreApplication::translate("StartFailure", "The server could not be started: %1").arg(facts.spawnError);
    // Checked before the exit status, so a taken port is named even when the server also left an
    // error line.
    if (facts.portOwner) {
        const platform::PortOwner& owner = *facts.portOwner;
        if (!owner.program.isEmpty() && owner.pid > 0)
            return QCoreApplication::translate("StartFailure", "Port %1 is in use by %2 (pid %3).")
                .arg(facts.port)
                .arg(owner.program)
                .arg(owner.pid);
        return QCoreApplication::translate("StartFailure", "Port %1 is in use by another program.").arg(facts.port);
    }

    // A raw wait status packs two things: 256 is exit code 1, while 9 is death by signal 9.
    const int status = facts.lastWaitStatus.value_or(0);
    const ExitStatus end = exitStatusOf(status);
    // A server that came up and then went away counts as crashing even if its exit code was 0.
    if (end.signal != 0 || facts.cameUpThenDied) {
        const QString how = facts.lastErrorLine.isEmpty() ? describeExit(status) : facts.lastErrorLine;
        // Both arguments go into one arg() call, so a "%2" inside the server's own error line is
        // not replaced by the path.
        return QCoreApplication::translate("StartFailure", "The server keeps crashing (%1). See %2")
            .arg(how, facts.standardErrorPath);
    }
    if (!facts.lastErrorLine.isEmpty()) {
        if (end.code != 0)
            return QCoreApplication::translate("StartFailure", "The server exited with %1: %2")
                .arg(describeExit(status), facts.lastErrorLine);
        return QCoreApplication::translate("StartFailure", "The server stopped: %1").arg(facts.lastErrorLine);
    }
    if (end.code != 0)
        return QCoreApplication::translate("StartFailure", "The server exited with %1.").arg(describeExit(status));
    return {};
}

} // namespace vandril::service
