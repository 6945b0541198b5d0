/*
 * Decides from one service sample after another whether a stop earns a notice, and words that
 * notice. decideStopNotice stores nothing itself: the caller must pass the returned memory into
 * the next call, also when `notify` is false, or stops would be missed or reported twice.
 */
#include "tray/stop_notice.h"

#include "service/server_exit.h"

#include <QCoreApplication>

namespace vandril::app {

StopNoticeStep decideStopNotice(const StopNoticeMemory& memory, const ServiceSample& sample)
{
    StopNoticeStep step{memory, false};
    if (!sample.known)
        return step;
    step.memory.wasRunning = sample.running;
    // Compares the old memory with the new sample, so only the change from running to stopped
    // counts. A stop seen during an operation uses up that change and is not reported afterwards.
    const bool unexpected =
        memory.wasRunning && !sample.running && !sample.working && !sample.stopRequested && sample.installed;
    if (!unexpected)
        return step;

    // Recorded for silent stops too, so the loop window slides. After a notice at minute 0, stops
    // at 4, 8 and 12 all stay silent, each 4 minutes after the last; stops at 6 and 12 give a
    // notice at 12.
    step.memory.lastUnexpectedStop = sample.at;
    const bool inLoop = memory.lastUnexpectedStop && sample.at - *memory.lastUnexpectedStop < kCrashLoopWindow;
    const bool tooSoon = memory.lastNotice && sample.at - *memory.lastNotice < kMinimumNoticeGap;
    if (inLoop || tooSoon)
        return step;
    step.memory.lastNotice = sample.at;
    step.notify = true;
    return step;
}

QString describeStop(bool loaded, std::optional<int> lastWaitStatus)
{
    if (!loaded)
        return QCoreApplication::translate("StopNotice", "It was removed from the service manager.");
    if (!lastWaitStatus)
        return {};
    const service::ExitStatus end = service::exitStatusOf(*lastWaitStatus);
    if (end.signal != 0)
        return QCoreApplication::translate("StopNotice", "It was ended by %1.")
            .arg(service::describeExit(*lastWaitStatus));
    if (end.code != 0)
        return QCoreApplication::translate("StopNotice", "It exited with %1.")
            .arg(service::describeExit(*lastWaitStatus));
    return QCoreApplication::translate("StopNotice", "It exited normally.");
}

QString stopNoticeText(const QString& why, const QString& lastErrorLine)
{
    QString text = QCoreApplication::translate("StopNotice", "The Vandril server stopped unexpectedly.");
    if (!why.isEmpty())
        text += QLatin1Char(' ') + why;
    if (!lastErrorLine.isEmpty())
        text += u'\n' + QCoreApplication::translate("StopNotice", "Last error: %1").arg(lastErrorLine);
    // The notice is often all the user sees of the stop: it says where to go.
    text += u'\n'
        + QCoreApplication::translate("StopNotice", "Open the panel to start it again, or view the logs to see why.");
    return text;
}

} // namespace vandril::app
