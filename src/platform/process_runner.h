#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace vandril::platform {

// What a finished tool left behind: standard output and standard error
// joined by a line feed (empty parts left out), and its termination status;
// -1 when the tool could not be started at all.
struct ProcessResult {
    QString output;
    int status = 0;

    friend bool operator==(const ProcessResult&, const ProcessResult&) = default;
};

// Decodes each stream as UTF-8 as a whole (a stream that is not valid UTF-8
// counts as empty) and joins the non-empty ones, standard output first.
[[nodiscard]] QString joinProcessOutput(const QByteArray& standardOutput, const QByteArray& standardError);

// Runs command-line tools by absolute path with an argument vector, never
// through a shell. Callers suspend; the main thread stays free.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // At `timeout` the tool is asked once to terminate (SIGTERM); the call
    // then waits for it to exit.
    virtual QCoro::Task<ProcessResult> run(QString path, QStringList arguments, std::chrono::milliseconds timeout) = 0;
};

class SystemProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString path, QStringList arguments, std::chrono::milliseconds timeout) override;

    // Tools started and not yet finished. A run's frame (and its QProcess)
    // lives until the tool exits and the event loop delivers that, so
    // whoever ends the event loop for good waits for this to reach zero.
    [[nodiscard]] int runsInFlight() const { return *m_inFlight; }

private:
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
};

} // namespace vandril::platform
