#include "platform/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <limits>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace vandril::platform {

namespace {

// QProcess folds exec failures into a generic message; asking the file
// system first gives the caller the system's own words ("No such file or
// directory", "Permission denied") for the usual reasons.
std::optional<QString> launchObstacle(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return qt_error_string(errno);
    // execve refuses a folder with EACCES.
    if (S_ISDIR(info.st_mode))
        return qt_error_string(EACCES);
    if (::access(native.constData(), X_OK) != 0)
        return qt_error_string(errno);
    return std::nullopt;
}

ProcessResult launchFailure(const QString& path, const QString& description)
{
    return {QStringLiteral("Error launching ") + path + QStringLiteral(": ") + description, -1};
}

// Suspends until the process has left `state`. The coroutine resumes from
// the event loop, never inside one of the process's own signals: the
// process lives in the coroutine's frame, which may end as soon as it
// resumes. (QCoro's signal awaiter cannot be used on stateChanged either:
// it binds the signal's private tag argument, which Qt passes as null.)
class LeavingState {
public:
    LeavingState(QProcess& process, QProcess::ProcessState state) : m_process(&process), m_state(state) {}

    bool await_ready() const noexcept { return m_process->state() != m_state; }

    void await_suspend(std::coroutine_handle<> waiter) const
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(m_process, &QProcess::stateChanged, m_process,
                                       [process = m_process, state = m_state, waiter, connection] {
            if (process->state() == state)
                return;
            QObject::disconnect(*connection);
            QMetaObject::invokeMethod(process, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        });
    }

    void await_resume() const noexcept {}

private:
    QProcess* m_process;
    QProcess::ProcessState m_state;
};

} // namespace

QCoro::Task<ProcessResult> SystemProcessRunner::run(QString path, QStringList arguments, std::chrono::milliseconds timeout)
{
    if (const std::optional<QString> obstacle = launchObstacle(path))
        co_return launchFailure(path, *obstacle);

    // Shared, so that a run outliving its runner still counts down safely.
    const std::shared_ptr<int> inFlight = m_inFlight;
    ++*inFlight;
    const auto countDown = qScopeGuard([inFlight] { --*inFlight; });

    QProcess process;
    // A bare name would make QProcess search $PATH; a relative path means a
    // file relative to the working directory, nothing else.
    process.setProgram(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath());
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Leave standard input alone: the tool inherits ours instead of getting a
    // pipe that nobody writes to.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(QIODevice::ReadOnly);

    co_await LeavingState(process, QProcess::Starting);
    if (process.error() == QProcess::FailedToStart)
        co_return launchFailure(path, process.errorString());

    // One polite request at the deadline; a tool that ignores it keeps us
    // waiting, as it would keep any caller of the system's process API.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &process, [&process] {
        if (process.state() == QProcess::Running)
            process.terminate();
    });
    // QTimer counts in int milliseconds and refuses negative intervals.
    deadline.start(std::clamp(timeout, std::chrono::milliseconds(0), std::chrono::milliseconds(std::numeric_limits<int>::max())));
    co_await LeavingState(process, QProcess::Running);
    deadline.stop();

    // QProcess drained both pipes into its buffers while the tool ran, so a
    // tool that fills a pipe never stalls.
    const QString output = joinProcessOutput(process.readAllStandardOutput(), process.readAllStandardError());
    // For a tool ended by a signal, Qt reports the signal number as the exit
    // code, which is also what the macOS process API reports as its status.
    co_return ProcessResult{output, process.exitCode()};
}

} // namespace vandril::platform
