/*
 * Translates between the ServiceManager interface and the launchctl tool. Commands go out through
 * LaunchctlClient, and replyOf() turns their process results into a ManagerReply; state() instead
 * parses the text of the listing into a JobState, with small helpers that report a missing key as
 * -1, nullopt or an empty string. Every coroutine first copies the client into its own frame, so
 * that a suspended call does not depend on the manager still existing.
 */
#include "service/launchctl_service_manager.h"

#include "platform/files.h"
#include "service/server_exit.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace vandril::service {

namespace {

constexpr QLatin1StringView kRunningMarker{"\"PID\""};

// A line such as "PID" = 412; gives 412. A missing key gives -1, so callers must treat a negative
// number as absent; digits too large for 64 bits give 0.
qint64 numberAfter(const QString& listOutput, QLatin1StringView key)
{
    const QRegularExpression pattern(QStringLiteral("\"%1\" = (-?\\d+);").arg(key));
    const auto match = pattern.match(listOutput);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// A wait status fits in 16 bits, so a number outside 0 to 65535 counts as not reported, and so
// does the -1 for a missing key.
std::optional<int> lastWaitStatusIn(const QString& listOutput)
{
    const qint64 status = numberAfter(listOutput, QLatin1StringView("LastExitStatus"));
    if (status < 0 || status > 0xffff)
        return std::nullopt;
    return static_cast<int>(status);
}

// The pattern steps over escaped characters, so the text does not end at an escaped quote. Each
// escape then loses its backslash: \"a\" becomes "a", and \n a plain n.
QString spawnErrorIn(const QString& listOutput)
{
    static const QRegularExpression pattern(QStringLiteral(R"re("LastSpawnError" = "((?:[^"\\]|\\.)*)";)re"));
    const auto match = pattern.match(listOutput);
    if (!match.hasMatch())
        return {};
    QString text = match.captured(1);
    static const QRegularExpression escape(QStringLiteral(R"re(\\(.))re"));
    return text.replace(escape, QStringLiteral("\\1"));
}

ManagerReply replyOf(const platform::ProcessResult& result)
{
    // The runner's status for a tool that could not be started.
    return {result.status == -1 ? ManagerReply::kUnreachable : result.status, result.output};
}

} // namespace

JobState jobStateFromListing(const platform::ProcessResult& list)
{
    JobState state;
    state.loaded = list.status == 0;
    // The output is not parsed for a job that is not loaded; the remaining fields keep their
    // defaults.
    if (!state.loaded)
        return state;
    state.running = list.output.contains(kRunningMarker);
    // The marker alone decides running; a PID without a readable number becomes 0 rather than -1.
    state.pid = state.running ? std::max<qint64>(numberAfter(list.output, QLatin1StringView("PID")), 0) : 0;
    state.lastWaitStatus = lastWaitStatusIn(list.output);
    state.spawnError = spawnErrorIn(list.output);
    // A missing key (-1) or a 0 leaves the start time unset, so that it is not taken for a real
    // moment.
    if (const qint64 started = numberAfter(list.output, QLatin1StringView("LastStartTime")); started > 0)
        state.processStartedMs = started;
    // A job booted out is gone from the listing: what ended is a crash.
    state.lastRunFailed = state.lastWaitStatus && !exitStatusOf(*state.lastWaitStatus).isClean();
    // Our supervisor's own key: RunAtLoad is no promise without the entry
    // that loads the job at login.
    if (list.output.contains(QLatin1StringView("\"LoginEntry\" = false;")))
        state.startsAtLogin = false;
    return state;
}

QString LaunchctlServiceManager::name() const
{
    return QStringLiteral("launchctl");
}

QString LaunchctlServiceManager::failureText(const ManagerReply& reply) const
{
    return !reply.output.isEmpty()
        ? reply.output
        : QCoreApplication::translate("LaunchctlServiceManager", "launchctl exited with code %1").arg(reply.status);
}

QString LaunchctlServiceManager::loadName() const
{
    return QStringLiteral("bootstrap");
}

QCoro::Task<ManagerReply> LaunchctlServiceManager::enable(bool /*atLogin: RunAtLoad in the LaunchAgent says it*/)
{
    const LaunchctlClient client = m_client;
    co_return replyOf(co_await client.enable());
}

QCoro::Task<ManagerReply> LaunchctlServiceManager::load(QString launchAgentFile)
{
    const LaunchctlClient client = m_client;
    co_return replyOf(co_await client.bootstrap(launchAgentFile));
}

// The login entry is removed whatever bootout answered, but the reply is that of bootout alone.
// The entry's path is copied before the suspension for the same reason as the client.
QCoro::Task<ManagerReply> LaunchctlServiceManager::unload()
{
    const LaunchctlClient client = m_client;
    const QString loginEntry = m_loginEntry;
    const ManagerReply reply = replyOf(co_await client.bootout());
    if (!loginEntry.isEmpty() && platform::files::exists(loginEntry))
        [[maybe_unused]] auto removed = platform::files::removeFile(loginEntry);
    co_return reply;
}

QCoro::Task<ManagerReply> LaunchctlServiceManager::start()
{
    const LaunchctlClient client = m_client;
    co_return replyOf(co_await client.kickstart());
}

QCoro::Task<ManagerReply> LaunchctlServiceManager::restart()
{
    const LaunchctlClient client = m_client;
    co_return replyOf(co_await client.kickstart(true));
}

// Sends the same bootout as unload(), but leaves the login entry in place.
QCoro::Task<ManagerReply> LaunchctlServiceManager::stop()
{
    // A job that stays loaded comes back at its next load or at login, and a
    // crash loop keeps restarting it: only booting it out stops it.
    const LaunchctlClient client = m_client;
    co_return replyOf(co_await client.bootout());
}

QCoro::Task<JobState> LaunchctlServiceManager::state()
{
    const LaunchctlClient client = m_client;
    co_return jobStateFromListing(co_await client.list());
}

// The exit status is not looked at: whatever was printed is passed on, even when the tool reports
// a failure.
QCoro::Task<ManagerDescription> LaunchctlServiceManager::describe()
{
    const LaunchctlClient client = m_client;
    const platform::ProcessResult printed = co_await client.print();
    co_return ManagerDescription{QStringLiteral("launchctl print"), printed.output, {}};
}

} // namespace vandril::service
