#pragma once

#include "platform/process_runner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vandril::platform {
class Clock;
}

namespace vandril::service {

enum class ServiceState { running, stopped };

// The service manager's command line for our one job: its commands, the
// targets gui/<uid> and gui/<uid>/com.vandril.app, and waiting for the job to
// reach a state. A plain value; every call works on its own copy, so the
// owner may go away while a call is suspended. The waiting loops end once the
// owner is gone: nobody is left to tell.
class LaunchctlClient {
public:
    LaunchctlClient(platform::ProcessRunner* runner, QString tool, uint uid, platform::Clock* clock,
                    const QObject* owner = nullptr);

    [[nodiscard]] QString domainTarget() const;
    [[nodiscard]] QString serviceTarget() const;
    // The service manager's executable.
    [[nodiscard]] const QString& tool() const { return m_tool; }

    QCoro::Task<platform::ProcessResult> enable() const;
    QCoro::Task<platform::ProcessResult> bootstrap(QString launchAgentFile) const;
    // With `killFirst` a running process is stopped and started again.
    QCoro::Task<platform::ProcessResult> kickstart(bool killFirst = false) const;
    QCoro::Task<platform::ProcessResult> bootout() const;
    QCoro::Task<platform::ProcessResult> list() const;

    [[nodiscard]] static bool showsRunning(const platform::ProcessResult& list);
    // The runner's status for a tool that could not be started.
    [[nodiscard]] static bool couldNotLaunch(const platform::ProcessResult& result) { return result.status == -1; }
    QCoro::Task<bool> isRunning() const;

    struct StartOutcome {
        bool started = false;
        platform::ProcessResult lastBootstrap;
    };
    // Bootstraps, and kickstarts when that alone did not start the process,
    // up to `attempts` times with `pause` between rounds. A tool that cannot
    // be launched at all ends the rounds at once: retrying cannot help.
    QCoro::Task<StartOutcome> bootstrapUntilRunning(QString launchAgentFile, int attempts,
                                                    std::chrono::milliseconds pause) const;

    // Looks at the job up to `checks` times, pausing after each look that
    // does not show `state`; whether the job reached it. With `settleFirst`
    // every look comes after a pause, so that a process that dies right
    // after it was started is not taken for a running one.
    QCoro::Task<bool> waitUntil(ServiceState state, int checks, std::chrono::milliseconds pause,
                                bool settleFirst = false) const;

private:
    QCoro::Task<platform::ProcessResult> run(QStringList arguments) const;
    [[nodiscard]] bool ownerGone() const { return m_hasOwner && m_owner.isNull(); }
    // A pause that ends early, at once, when the owner goes.
    QCoro::Task<> pauseWhileOwned(std::chrono::milliseconds pause) const;

    platform::ProcessRunner* m_runner;
    QString m_tool;
    uint m_uid;
    platform::Clock* m_clock;
    QPointer<const QObject> m_owner;
    bool m_hasOwner = false;
};

} // namespace vandril::service
