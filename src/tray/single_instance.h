#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QLocalServer;
class QLockFile;

namespace vandril::platform {
class Clock;
}

namespace vandril::app {

// One tray application per user session. The first start holds a lock file
// in the user's runtime folder for its whole run and listens on a local
// socket beside it; a later start finds the lock held, asks the first over
// the socket to show itself, and leaves. The lock, not the socket, decides
// who runs: a crash releases it (the holder's process is gone), and a socket
// file left behind is replaced by the next first start.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is the one instance.
        primary,
        // Another instance runs and was asked to show its panel.
        forwarded,
        // Another instance holds the lock but did not answer.
        unanswered,
        // No lock can be made in the runtime folder: nobody can tell whether
        // another instance runs, so this one must not.
        unavailable,
    };

    // `runtimeFolder` holds the lock and the socket; it must be the user's
    // alone (platform::userRuntimeFolder), or another user decides who runs.
    // `clock` paces the asking while the other instance does not answer yet.
    SingleInstance(QString runtimeFolder, platform::Clock& clock, QObject* parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // Asks again for at most `answerTimeout` when another instance runs,
    // without blocking: the event loop runs meanwhile.
    [[nodiscard]] QCoro::Task<Claim> claim(std::chrono::milliseconds answerTimeout = std::chrono::seconds(5));

    [[nodiscard]] QString lockPath() const;
    [[nodiscard]] QString socketPath() const;

Q_SIGNALS:
    // A later start asked this instance to show itself.
    void activationRequested();

private:
    void listen();
    void onNewConnection();

    QString m_folder;
    platform::Clock& m_clock;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace vandril::app
