#pragma once

#include "updates/appcast.h"
#include "updates/updater.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vandril::platform {
class Clock;
class ClockTimer;
class HttpClient;
} // namespace vandril::platform

namespace vandril::updates {

struct UpdateCheckResult {
    enum class Outcome { UpdateAvailable, UpToDate, Failed };
    Outcome outcome = Outcome::Failed;
    bool userInitiated = false;
    QString currentVersion; // the running build's short version
    AppcastItem newest;     // filled unless the check failed
    QString problem;        // filled when the check failed
};

// Shows the outcome of a check to the user.
class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;
    virtual void present(const UpdateCheckResult& result) = 0;
};

struct FeedUpdaterSettings {
    QString currentVersion;      // CFBundleVersion
    QString currentShortVersion; // CFBundleShortVersionString
    std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
};

// The self-update facility on Linux: it reads the update feed and tells the
// user whether a newer release exists, with a link to it. Installing stays
// with the system's package manager, so it never downloads or runs anything
// and never relaunches the application. Automatic checks run in the
// background once per interval and speak up only about a release they have
// not mentioned before.
class FeedUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    // `delegate`, `http`, `clock` and `presenter` (which may be null) must
    // outlive the updater.
    FeedUpdater(UpdaterDelegate& delegate, platform::HttpClient* http, platform::Clock* clock,
                UpdatePresenter* presenter, FeedUpdaterSettings settings, QObject* parent = nullptr);
    ~FeedUpdater() override;
    Q_DISABLE_COPY_MOVE(FeedUpdater)

    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return m_automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override { return m_automaticDownloads; }
    void setAutomaticallyDownloadsUpdates(bool enabled) override;
    void checkForUpdates() override;

    // One fetch of the feed, compared with the running build; shows nothing.
    QCoro::Task<UpdateCheckResult> check(bool userInitiated);

private:
    void startCheck(bool userInitiated);
    QCoro::Task<> runCheck(bool userInitiated);

    UpdaterDelegate& m_delegate;
    platform::HttpClient* m_http;
    platform::Clock* m_clock;
    UpdatePresenter* m_presenter;
    FeedUpdaterSettings m_settings;
    bool m_automaticChecks = false;
    // Kept only to answer what was set; nothing is ever downloaded.
    bool m_automaticDownloads = false;
    bool m_checking = false;
    // The user asked while a background check was already under way.
    bool m_userWaiting = false;
    std::unique_ptr<platform::ClockTimer> m_backgroundTimer;
    std::optional<std::chrono::steady_clock::time_point> m_lastBackgroundCheck;
    QString m_lastAnnouncedVersion;
};

} // namespace vandril::updates
