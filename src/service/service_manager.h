#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vandril::platform {
class Clock;
}

namespace vandril::service {

// What a service manager knows of our one job.
struct JobState {
    // The manager knows the job (it may or may not run).
    bool loaded = false;
    bool running = false;
    // The running process, or 0.
    qint64 pid = 0;
    // How the last process ended, as a raw wait status: the low seven bits
    // hold the signal that ended it, the next byte its exit code.
    std::optional<int> lastWaitStatus;
    // Why the manager could not run the program at all; empty when it could.
    QString spawnError;
    // How often the manager restarted the job by itself.
    int restarts = 0;
    // The manager did not answer: nothing above or below is known, and the
    // job may well run.
    bool unanswered = false;
    // When the last process started, where the manager says (milliseconds
    // since the epoch): what it wrote before then is an earlier run's.
    std::optional<qint64> processStartedMs = std::nullopt;
    // The manager judged the way the last process ended a failure: neither a
    // stop it was asked for nor a clean exit.
    bool lastRunFailed = false;
    // The user masked the job: the manager will not start it, and nothing of
    // ours may undo that.
    bool masked = false;
    // Whether the manager starts the job at login by its own record (a
    // unit's enablement); none where the LaunchAgent's RunAtLoad alone says.
    std::optional<bool> startsAtLogin = std::nullopt;
    // What runs instead of, or beside, our own definition of the job (drop-in
    // files, another unit file that comes first), in words; empty when only
    // ours counts.
    QString overriddenBy = {};
    friend bool operator==(const JobState&, const JobState&) = default;
};

// A manager's answer to one command.
struct ManagerReply {
    // What a reply says when the manager could not be reached at all (its
    // tool is missing, nothing answers on the bus).
    static constexpr int kUnreachable = -1;
    // 0 when the command was done.
    int status = 0;
    // What the manager said, as it said it; often empty.
    QString output;
    [[nodiscard]] bool ok() const { return status == 0; }
    [[nodiscard]] bool unreachable() const { return status == kUnreachable; }
};

// A plain-text account of the job for the diagnostics report.
struct ManagerDescription {
    QString title;
    // Empty when the manager knows nothing of the job.
    QString text;
    // journalctl's arguments for the manager's own log of the job; empty
    // when it keeps none in the journal.
    QStringList journalArguments;
};

// The only way to a service manager. The job is the one the LaunchAgent
// describes; each manager keeps its own form of it. Callers keep the manager
// alive across a call by holding the shared pointer they called it through.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;

    // Names the manager for the user: "launchctl", "systemd".
    [[nodiscard]] virtual QString name() const = 0;
    // The words for a failed command, for the panel: what the manager said,
    // or which command failed how.
    [[nodiscard]] virtual QString failureText(const ManagerReply& reply) const = 0;
    // The name the report gives a load it tries itself.
    [[nodiscard]] virtual QString loadName() const = 0;

    // Lets the job be loaded, and started at login as `atLogin` says.
    virtual QCoro::Task<ManagerReply> enable(bool atLogin) = 0;
    // Makes the manager know the job as the LaunchAgent file now describes
    // it; a job that runs at load may start.
    virtual QCoro::Task<ManagerReply> load(QString launchAgentFile) = 0;
    // Stops the job and makes the manager forget it.
    virtual QCoro::Task<ManagerReply> unload() = 0;
    virtual QCoro::Task<ManagerReply> start() = 0;
    // Stops a running process and starts it again.
    virtual QCoro::Task<ManagerReply> restart() = 0;
    // Stops the job so that it stays stopped until started again.
    virtual QCoro::Task<ManagerReply> stop() = 0;
    virtual QCoro::Task<JobState> state() = 0;
    virtual QCoro::Task<ManagerDescription> describe() = 0;
    // Called whenever the manager itself says the job's state changed; a
    // manager that never says so leaves it to the caller's poll.
    virtual void setChangeListener(std::function<void()> /*listener*/) {}
};

using ServiceManagerPointer = std::shared_ptr<ServiceManager>;

// The waits every manager shares, over its state. Each ends early, at once,
// when `owner` goes: nobody is left to tell.
struct ManagerWaits {
    ServiceManagerPointer manager;
    platform::Clock* clock = nullptr;
    QPointer<const QObject> owner;

    struct StartOutcome {
        bool started = false;
        ManagerReply lastLoad;
    };
    // Loads, and starts when that alone did not start the process, up to
    // `attempts` times with `pause` between rounds. A manager that cannot be
    // reached ends the rounds at once: retrying cannot help.
    QCoro::Task<StartOutcome> loadUntilRunning(QString launchAgentFile, int attempts,
                                               std::chrono::milliseconds pause) const;

    // Looks at the job up to `checks` times, pausing after each look that
    // does not show `running`; whether the job reached it. With `settleFirst`
    // every look comes after a pause, so that a process that dies right
    // after it was started is not taken for a running one. A look the
    // manager does not answer ends the wait.
    QCoro::Task<bool> waitUntil(bool running, int checks, std::chrono::milliseconds pause,
                                bool settleFirst = false) const;

private:
    [[nodiscard]] bool ownerGone() const { return owner.isNull(); }
    QCoro::Task<> pauseWhileOwned(std::chrono::milliseconds pause) const;
};

} // namespace vandril::service
