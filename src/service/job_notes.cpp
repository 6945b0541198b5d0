#include "service/job_notes.h"

#include "service/server_exit.h"
#include "service/systemd_unit.h"

#include <QCoreApplication>

namespace vandril::service {

using namespace Qt::StringLiterals;

namespace {

// `text` is marked where it is written, with QT_TRANSLATE_NOOP.
QString worded(const char* text, Wording wording)
{
    return wording == Wording::english ? QString::fromUtf8(text) : QCoreApplication::translate("JobNotes", text);
}

} // namespace

QString maskedText(const QString& managerName, Wording wording)
{
    if (managerName == u"systemd"_s) {
        return worded(QT_TRANSLATE_NOOP("JobNotes",
                                        "The service is masked in systemd, so it is not started. To allow "
                                        "it again: systemctl --user unmask %1"),
                      wording)
            .arg(kSystemdUnitName);
    }
    return worded(QT_TRANSLATE_NOOP("JobNotes", "The service is masked in %1, so it is not started."), wording)
        .arg(managerName);
}

QString overriddenText(const QString& overriddenBy, Wording wording)
{
    return worded(QT_TRANSLATE_NOOP("JobNotes",
                                    "The service's definition is overridden by %1: what runs may not be "
                                    "the Vandril server."),
                  wording)
        .arg(overriddenBy);
}

QString statusLastError(const StatusErrorFacts& facts)
{
    if (!facts.operationError.isEmpty())
        return facts.operationError;
    if (!facts.installed || facts.job.masked)
        return {};
    const JobState& job = facts.job;
    if (!job.running) {
        if (!job.spawnError.isEmpty())
            return QCoreApplication::translate("JobNotes", "The server could not be started: %1").arg(job.spawnError);
        // A stop someone asked for, or a clean exit: whatever the server last
        // wrote belongs to an earlier run.
        if (!job.lastRunFailed)
            return {};
        const ExitStatus end = exitStatusOf(job.lastWaitStatus.value_or(0));
        const QString how = end.isClean() ? QString() : describeExit(*job.lastWaitStatus);
        QString text = end.signal != 0 ? QCoreApplication::translate("JobNotes", "The server was ended by %1").arg(how)
            : end.code != 0            ? QCoreApplication::translate("JobNotes", "The server exited with %1").arg(how)
                                       : QCoreApplication::translate("JobNotes", "The server failed");
        text += facts.lastErrorLine.isEmpty() ? u"."_s : u": "_s + facts.lastErrorLine;
        if (job.restarts > 0)
            text += u' '
                + QCoreApplication::translate("JobNotes", "The service manager has restarted it %n times.", nullptr,
                                              job.restarts);
        return text;
    }
    // Running between two crashes: the restarts and what it said lately.
    if (job.restarts > 0 && facts.lastErrorLineFresh && !facts.lastErrorLine.isEmpty()) {
        return QCoreApplication::translate("JobNotes",
                                           "The service manager has restarted the server %n times; it last said: %1",
                                           nullptr, job.restarts)
            .arg(facts.lastErrorLine);
    }
    return {};
}

} // namespace vandril::service
