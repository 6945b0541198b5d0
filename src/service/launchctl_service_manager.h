#pragma once

#include "service/launchctl_client.h"
#include "service/service_manager.h"

namespace vandril::service {

// The job's state out of `launchctl list <label>`: loaded when the listing
// succeeds, running with a "PID", how the last process ended from
// "LastExitStatus", and our service manager's own "LastSpawnError".
[[nodiscard]] JobState jobStateFromListing(const platform::ProcessResult& list);

// The launchd-style manager, reached through its command line: the job is
// loaded from the LaunchAgent itself, which also says whether it starts at
// login.
class LaunchctlServiceManager final : public ServiceManager {
public:
    // `loginEntry`, when given, is the desktop entry through which the
    // supervisor loads the LaunchAgents at login; unloading removes it, so
    // that the job does not come back at the next login.
    explicit LaunchctlServiceManager(LaunchctlClient client, QString loginEntry = {})
        : m_client(std::move(client))
        , m_loginEntry(std::move(loginEntry))
    {
    }

    [[nodiscard]] const LaunchctlClient& client() const { return m_client; }

    [[nodiscard]] QString name() const override;
    [[nodiscard]] QString failureText(const ManagerReply& reply) const override;
    [[nodiscard]] QString loadName() const override;
    QCoro::Task<ManagerReply> enable(bool atLogin) override;
    QCoro::Task<ManagerReply> load(QString launchAgentFile) override;
    QCoro::Task<ManagerReply> unload() override;
    QCoro::Task<ManagerReply> start() override;
    QCoro::Task<ManagerReply> restart() override;
    QCoro::Task<ManagerReply> stop() override;
    QCoro::Task<JobState> state() override;
    QCoro::Task<ManagerDescription> describe() override;

private:
    LaunchctlClient m_client;
    QString m_loginEntry;
};

} // namespace vandril::service
