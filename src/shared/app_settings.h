#pragma once

#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QUrl>

namespace vandril::platform {
class Preferences;
}
namespace vandril::service {
struct ServiceState;
}

namespace vandril::app {

namespace SettingKeys {
inline constexpr QLatin1StringView serverURL{"vandril.serverURL"};                   // string
inline constexpr QLatin1StringView openWindowAtLaunch{"vandril.openWindowAtLaunch"}; // bool
inline constexpr QLatin1StringView firstRunCompleted{"vandril.firstRunCompleted"};   // bool
} // namespace SettingKeys

// The application's own settings, kept in the preferences: where the server
// is reached, whether its window opens at launch, and whether the user has
// been greeted. Each change is written at once and announced only when the
// value changed.
class AppSettings final : public QObject {
    Q_OBJECT
public:
    explicit AppSettings(platform::Preferences& preferences, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppSettings)

    [[nodiscard]] QString serverURLString() const { return m_serverURLString; }
    // The trimmed server URL, or the default one when it does not parse.
    [[nodiscard]] QUrl serverURL() const;
    [[nodiscard]] bool openWindowAtLaunch() const { return m_openWindowAtLaunch; }
    [[nodiscard]] bool firstRunCompleted() const { return m_firstRunCompleted; }

    void setServerURLString(const QString& value);
    void setOpenWindowAtLaunch(bool value);
    // Whether the record was saved: a change the store could not write is
    // gone at the next launch.
    bool markFirstRunCompleted();

    // Keeps a local server URL on the service's port: the LaunchAgent's while
    // there is one, the URL's own otherwise.
    void followService(const service::ServiceState& state);

Q_SIGNALS:
    void serverURLStringChanged(const QString& value);
    void openWindowAtLaunchChanged(bool value);
    void firstRunCompletedChanged(bool value);
    // After every write, saved or not.
    void written();

private:
    void write(QLatin1StringView key, const QVariant& value);

    platform::Preferences& m_preferences;
    QString m_serverURLString;
    bool m_openWindowAtLaunch = false;
    bool m_firstRunCompleted = false;
};

// Whether the launch opens the web-app window: not after an update's
// relaunch, which the user did not ask for; otherwise when the user wants it
// at launch or has not been greeted yet.
[[nodiscard]] bool opensWindowAtLaunch(bool restartMarker, bool openWindowAtLaunch, bool firstRunCompleted);

} // namespace vandril::app
