/*
 * Fetches the update feed, compares its newest release with the running build and hands the
 * outcome to a presenter. User requests and timer ticks both enter through startCheck, which keeps
 * one check running at a time and folds a user's request into one already under way. runCheck
 * awaits check and then decides whether the result is shown. The flags, times and last announced
 * version carry over between checks; check itself changes no member.
 */
#include "updates/feed_updater.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/http_client.h"

namespace vandril::updates {

using platform::detach;

namespace {

// Takes the result by value, so what check has already filled in, such as the current version,
// survives into the failure.
UpdateCheckResult failed(UpdateCheckResult result, QString problem)
{
    result.outcome = UpdateCheckResult::Outcome::Failed;
    result.problem = std::move(problem);
    return result;
}

} // namespace

FeedUpdater::FeedUpdater(UpdaterDelegate& delegate, platform::HttpClient* http, platform::Clock* clock,
                         UpdatePresenter* presenter, FeedUpdaterSettings settings, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_http(http)
    , m_clock(clock)
    , m_presenter(presenter)
    , m_settings(std::move(settings))
{
    Q_ASSERT(m_http && m_clock);
}

FeedUpdater::~FeedUpdater() = default;

void FeedUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (enabled == m_automaticChecks)
        return;
    m_automaticChecks = enabled;
    if (!enabled) {
        // This does not cancel a check already under way.
        m_backgroundTimer.reset();
        return;
    }
    // With a 24-hour interval, switching back on two hours after the last background check sets
    // the timer but starts no check.
    m_backgroundTimer = m_clock->repeat(m_settings.checkInterval, [this] { startCheck(false); });
    // Switching off and on again must not turn into a check each time.
    if (!m_lastBackgroundCheck || m_clock->now() - *m_lastBackgroundCheck >= m_settings.checkInterval)
        startCheck(false);
}

void FeedUpdater::setAutomaticallyDownloadsUpdates(bool enabled)
{
    m_automaticDownloads = enabled;
}

void FeedUpdater::checkForUpdates()
{
    startCheck(true);
}

void FeedUpdater::startCheck(bool userInitiated)
{
    if (m_checking) {
        m_userWaiting = m_userWaiting || userInitiated;
        return;
    }
    // Set before runCheck is called, because a QCoro task runs at once up to its first suspension.
    m_checking = true;
    if (!userInitiated) {
        m_lastBackgroundCheck = m_clock->now();
    }
    detach(runCheck(userInitiated));
}

QCoro::Task<> FeedUpdater::runCheck(bool userInitiated)
{
    // The updater may be destroyed while the request is pending; the pointer is then null and no
    // member may be touched.
    QPointer<FeedUpdater> self(this);
    UpdateCheckResult result = co_await check(userInitiated);
    if (!self)
        co_return;
    m_checking = false;
    // A user who joined a background check gets its outcome shown, even a failure or "up to date".
    if (m_userWaiting) {
        result.userInitiated = true;
        m_userWaiting = false;
    }
    if (!result.userInitiated) {
        // In the background only news is worth an interruption.
        if (result.outcome != UpdateCheckResult::Outcome::UpdateAvailable
            || result.newest.version == m_lastAnnouncedVersion)
            co_return;
        m_lastAnnouncedVersion = result.newest.version;
    }
    if (m_presenter)
        m_presenter->present(result);
}

QCoro::Task<UpdateCheckResult> FeedUpdater::check(bool userInitiated)
{
    UpdateCheckResult result;
    result.userInitiated = userInitiated;
    result.currentVersion = m_settings.currentShortVersion.isEmpty() ? m_settings.currentVersion
                                                                    : m_settings.currentShortVersion;
    // Copied into the coroutine frame: the updater may be gone once the request returns, so
    // nothing after that co_await may read a member.
    const QString currentVersion = m_settings.currentVersion;

    const QUrl feed(m_delegate.feedURLString(), QUrl::StrictMode);
    // Release information decides what the user is told to install; it only
    // comes over an authenticated connection.
    if (!feed.isValid() || feed.scheme() != QLatin1String("https") || feed.host().isEmpty())
        co_return failed(result, tr("The update feed address is not a secure (https) address."));

    const auto response = co_await m_http->get(feed, m_settings.requestTimeout);
    if (!response)
        co_return failed(result, tr("The update server could not be reached."));
    if (response->status != 200)
        co_return failed(result, tr("The update server answered with status %1.").arg(response->status));
    auto newest = newestAppcastItem(response->body);
    if (!newest)
        co_return failed(result, newest.error().message);

    result.newest = std::move(newest).value();
    // Feed version 1.10 against 1.9 is an update, since 10 exceeds 9; an equal or older one is
    // UpToDate.
    result.outcome = compareVersions(result.newest.version, currentVersion) > 0
        ? UpdateCheckResult::Outcome::UpdateAvailable
        : UpdateCheckResult::Outcome::UpToDate;
    co_return result;
}

} // namespace vandril::updates
