#pragma once

#include "updates/updater.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vandril::platform {
class Clock;
class HttpClient;
} // namespace vandril::platform

namespace vandril::updates {

inline constexpr QLatin1StringView kDefaultFeedHost{"updates.vandril.app"};
// Where an administrator may point the application at another feed host.
// Deliberately outside the application's own "vandril." keys.
inline constexpr QLatin1StringView kFeedHostPreferenceKey{"updates/feedHost"};
inline constexpr std::chrono::seconds kTriggerInterval{5};
inline constexpr std::chrono::seconds kApplyRequestGuard{60};

// A feed host as a setting: a host name with an optional port, nothing else,
// so a stored value can never change the scheme or the feed's path.
[[nodiscard]] std::optional<QString> validFeedHost(const QString& text);

// https://<host>/app/v1/appcast[-beta]-intel.xml; only the exact "beta"
// selects the beta feed.
[[nodiscard]] QString feedURLString(const QString& host, const QString& channel);

// The server's update endpoint below `serverURL`, which may carry a path of
// its own.
[[nodiscard]] QUrl triggerURL(const QUrl& serverURL);

// What one 200 reply of the update endpoint asks for.
struct TriggerReply {
    std::optional<QString> channel;
    bool autoUpdateEnabled = false;
    bool applyRequested = false;
};
// Never fails: a body that is not a JSON object reads as an empty one.
[[nodiscard]] TriggerReply readTriggerReply(const QByteArray& body);

struct UpdateEnvironment {
    // The server the trigger loop asks; read before every request.
    std::function<QUrl()> serverURL;
    // The data folder, read anew at each use because the LaunchAgent may move it.
    std::function<QString()> dataDirectory;
    // Builds the self-update facility with the controller as its delegate.
    std::function<std::unique_ptr<Updater>(UpdaterDelegate&)> makeUpdater;
    // Brings the application in front before an update check shows anything.
    std::function<void()> activateApplication;
    QString feedHost = QString(kDefaultFeedHost);
    platform::HttpClient* http = nullptr;
    platform::Clock* clock = nullptr;
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
    // Tests run trigger checks by hand.
    bool startTriggerLoop = true;
};

// The one link between the application, the self-update facility and the
// server, which steers the channel, automatic checks and apply requests.
// Lives on the main thread.
class UpdateController final : public QObject, public UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(QString channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(bool automaticChecks READ automaticChecks NOTIFY automaticChecksChanged)

public:
    explicit UpdateController(UpdateEnvironment environment, QObject* parent = nullptr);
    ~UpdateController() override;
    Q_DISABLE_COPY_MOVE(UpdateController)

    [[nodiscard]] QString channel() const { return m_channel; }
    [[nodiscard]] bool automaticChecks() const;
    [[nodiscard]] Updater* updater() const { return m_updater.get(); }

    [[nodiscard]] QString feedURLString() const override;
    void updaterWillRelaunchApplication() override;

    // The user asked: in front, then the facility's own check.
    void checkForUpdates();

    // One request to the server's update endpoint and what its reply asks.
    QCoro::Task<> triggerCheck();

Q_SIGNALS:
    void channelChanged(const QString& channel);
    void automaticChecksChanged(bool enabled);
    // An apply request started an update check.
    void updateCheckTriggered();

private:
    void apply(const TriggerReply& reply);

    UpdateEnvironment m_env;
    QString m_channel = QStringLiteral("stable");
    std::unique_ptr<Updater> m_updater;
    // Empty means the distant past: the first apply request acts at once.
    std::optional<std::chrono::steady_clock::time_point> m_lastTriggeredAt;
};

} // namespace vandril::updates
