/*
 * Decides whether a service stop deserves a notice and words that notice. decideStopNotice keeps
 * no state of its own: the caller must store the returned memory and pass it in with the next
 * sample. The remaining functions turn a wait status and a log tail into short texts, and
 * stopNoticeText leaves out whichever part is empty.
 */
#include "app/stop_notice.h"

#include <QStringList>

namespace vandril::app {

StopNoticeStep decideStopNotice(const StopNoticeMemory& memory, const ServiceSample& sample)
{
    StopNoticeStep step{memory, false};
    step.memory.wasRunning = sample.running;
    // Only the change from running to stopped counts, so further samples of the same stop give no
    // second notice.
    const bool unexpected = memory.wasRunning && !sample.running && !sample.working && sample.installed;
    if (!unexpected)
        return step;

    step.memory.lastUnexpectedStop = sample.at;
    // Compares with the old memory, as step.memory already holds this stop and would give a gap of
    // zero. Silenced stops are remembered too, so each one restarts the window.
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
        return QStringLiteral("It was removed from the service manager.");
    if (!lastWaitStatus)
        return {};
    // The raw wait status: the low seven bits name a signal, the next byte
    // holds an exit code.
    const int status = *lastWaitStatus;
    // 256 gives signal 0 and code 1; 139 gives signal 11, because the mask drops the core-dump bit
    // 0x80. The value 0x7f marks a stopped process, not a fatal signal.
    const int signal = status & 0x7f;
    if (signal != 0 && signal != 0x7f)
        return QStringLiteral("It was ended by signal %1.").arg(signal);
    const int code = (status >> 8) & 0xff;
    if (code != 0)
        return QStringLiteral("It exited with code %1.").arg(code);
    return QStringLiteral("It exited normally.");
}

QString lastLine(const QByteArray& tail, qsizetype maximum)
{
    const QStringList lines = QString::fromUtf8(tail).split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.isEmpty())
            continue;
        // The ellipsis counts towards the limit: with a maximum of 10, a 12-character line keeps 9
        // characters plus the ellipsis.
        return line.size() > maximum ? line.left(maximum - 1) + QChar(0x2026) : line;
    }
    return {};
}

QString stopNoticeText(const QString& why, const QString& lastErrorLine)
{
    QString text = QStringLiteral("The Vandril server stopped unexpectedly.");
    if (!why.isEmpty())
        text += QLatin1Char(' ') + why;
    if (!lastErrorLine.isEmpty())
        text += QStringLiteral("\nLast error: ") + lastErrorLine;
    // The notice is often all the user sees of the stop: it says where to go.
    text += QStringLiteral("\nOpen the panel to start it again, or view the logs to see why.");
    return text;
}

} // namespace vandril::app
