#include "service/launchctl_client.h"

#include "platform/clock.h"
#include "service/service_paths.h"

namespace vandril::service {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kToolTimeout = 30s;
constexpr QLatin1StringView kRunningMarker{"\"PID\""};

// Builds an argument vector without an initializer list, which GCC 12
// mishandles inside co_await expressions.
template <typename... Parts>
QStringList argv(const Parts&... parts)
{
    QStringList list;
    list.reserve(sizeof...(parts));
    (list.append(QString(parts)), ...);
    return list;
}

} // namespace

LaunchctlClient::LaunchctlClient(platform::ProcessRunner* runner, QString tool, uint uid, platform::Clock* clock,
                                 const QObject* owner)
    : m_runner(runner)
    , m_tool(std::move(tool))
    , m_uid(uid)
    , m_clock(clock)
    , m_owner(owner)
    , m_hasOwner(owner != nullptr)
{
}

QCoro::Task<> LaunchctlClient::pauseWhileOwned(std::chrono::milliseconds pause) const
{
    if (ownerGone())
        co_return;
    co_await m_clock->pauseUnlessGone(pause, m_owner.data());
}

QString LaunchctlClient::domainTarget() const
{
    return QLatin1String("gui/") + QString::number(m_uid);
}

QString LaunchctlClient::serviceTarget() const
{
    return domainTarget() + QLatin1Char('/') + kServiceLabel;
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::run(QStringList arguments) const
{
    // Copies what the call needs: the client may be gone when it returns.
    platform::ProcessRunner* runner = m_runner;
    const QString tool = m_tool;
    co_return co_await runner->run(tool, std::move(arguments), kToolTimeout);
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::enable() const
{
    return run(argv(u"enable"_s, serviceTarget()));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::bootstrap(QString launchAgentFile) const
{
    return run(argv(u"bootstrap"_s, domainTarget(), launchAgentFile));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::kickstart(bool killFirst) const
{
    return killFirst ? run(argv(u"kickstart"_s, u"-k"_s, serviceTarget())) : run(argv(u"kickstart"_s, serviceTarget()));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::bootout() const
{
    return run(argv(u"bootout"_s, serviceTarget()));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::list() const
{
    return run(argv(u"list"_s, QString(kServiceLabel)));
}

bool LaunchctlClient::showsRunning(const platform::ProcessResult& list)
{
    return list.status == 0 && list.output.contains(kRunningMarker);
}

QCoro::Task<bool> LaunchctlClient::isRunning() const
{
    const LaunchctlClient client = *this;
    co_return showsRunning(co_await client.list());
}

QCoro::Task<LaunchctlClient::StartOutcome> LaunchctlClient::bootstrapUntilRunning(QString launchAgentFile,
                                                                                 int attempts,
                                                                                 std::chrono::milliseconds pause) const
{
    const LaunchctlClient client = *this;
    StartOutcome outcome;
    for (int attempt = 1; attempt <= attempts && !client.ownerGone(); ++attempt) {
        outcome.lastBootstrap = co_await client.bootstrap(launchAgentFile);
        if (couldNotLaunch(outcome.lastBootstrap))
            break;
        if (co_await client.isRunning()) {
            outcome.started = true;
            break;
        }
        const auto kick = co_await client.kickstart();
        if (kick.status == 0 && co_await client.isRunning()) {
            outcome.started = true;
            break;
        }
        if (attempt < attempts)
            co_await client.pauseWhileOwned(pause);
    }
    co_return outcome;
}

QCoro::Task<bool> LaunchctlClient::waitUntil(ServiceState state, int checks, std::chrono::milliseconds pause,
                                             bool settleFirst) const
{
    const LaunchctlClient client = *this;
    for (int check = 0; check < checks && !client.ownerGone(); ++check) {
        if (settleFirst)
            co_await client.pauseWhileOwned(pause);
        if (client.ownerGone())
            break;
        const bool running = co_await client.isRunning();
        if (running == (state == ServiceState::running))
            co_return true;
        if (!settleFirst)
            co_await client.pauseWhileOwned(pause);
    }
    co_return false;
}

} // namespace vandril::service
