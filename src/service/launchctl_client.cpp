/*
 * Turns service-manager operations into launchctl command lines and runs them through the process
 * runner under one time limit. The targets are built from the user id and the fixed service label,
 * so the commands address the same job. list() can be answered by a function given at construction
 * instead, without starting a process.
 */
#include "service/launchctl_client.h"

#include "service/service_paths.h"

namespace vandril::service {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kToolTimeout = 30s;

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

LaunchctlClient::LaunchctlClient(platform::ProcessRunner* runner, QString tool, uint uid, InProcessList listInProcess)
    : m_runner(runner)
    , m_tool(std::move(tool))
    , m_uid(uid)
    , m_listInProcess(std::move(listInProcess))
{
}

QString LaunchctlClient::domainTarget() const
{
    // For user id 501 this is "gui/501"; serviceTarget() adds a slash and the label.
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
    // Hands on the task of run() without being a coroutine itself; the arguments go by value and
    // live in run()'s frame.
    return run(argv(u"enable"_s, serviceTarget()));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::bootstrap(QString launchAgentFile) const
{
    // Loading needs the domain and the file, since the service is not in the domain yet.
    return run(argv(u"bootstrap"_s, domainTarget(), launchAgentFile));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::kickstart(bool killFirst) const
{
    // With -k a running instance is killed and started again; without it, a running one is left
    // alone.
    return killFirst ? run(argv(u"kickstart"_s, u"-k"_s, serviceTarget())) : run(argv(u"kickstart"_s, serviceTarget()));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::bootout() const
{
    return run(argv(u"bootout"_s, serviceTarget()));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::list() const
{
    if (m_listInProcess) {
        // The call runs on a local copy, which stays valid even if the client is destroyed
        // meanwhile.
        const InProcessList listInProcess = m_listInProcess;
        co_return listInProcess(QString(kServiceLabel));
    }
    // This subcommand takes the bare label, not the target with the domain in front.
    co_return co_await run(argv(u"list"_s, QString(kServiceLabel)));
}

QCoro::Task<platform::ProcessResult> LaunchctlClient::print() const
{
    return run(argv(u"print"_s, serviceTarget()));
}

} // namespace vandril::service
