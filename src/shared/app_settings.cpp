/*
 * Reads the settings from the preferences once, at construction, and answers from its members
 * after that. Each setter changes its member, then stores the value through write(), which emits
 * written(), and last emits the setting's own signal if the value differed, so a listener to
 * either signal reads the new value from the object.
 */
#include "shared/app_settings.h"

#include "platform/preferences.h"
#include "service/server_url.h"
#include "service/service_paths.h"
#include "service/service_state.h"

namespace vandril::app {

AppSettings::AppSettings(platform::Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    QString url = preferences.string(SettingKeys::serverURL).value_or(QString(service::kDefaultServerURL));
    // Text that does not pass is replaced in memory only; the preferences keep it until
    // setServerURLString writes.
    if (!service::isValidServerURL(url))
        url = QString(service::kDefaultServerURL);
    m_serverURLString = url;
    m_openWindowAtLaunch = preferences.boolean(SettingKeys::openWindowAtLaunch).value_or(false);
    m_firstRunCompleted = preferences.boolean(SettingKeys::firstRunCompleted).value_or(false);
}

QUrl AppSettings::serverURL() const
{
    return service::serverURLOrDefault(m_serverURLString);
}

void AppSettings::write(QLatin1StringView key, const QVariant& value)
{
    m_preferences.setValue(key, value);
    Q_EMIT written();
}

void AppSettings::setServerURLString(const QString& value)
{
    // Written even when unchanged: a save that failed before is tried again.
    const bool changed = value != m_serverURLString;
    m_serverURLString = value;
    write(SettingKeys::serverURL, value);
    if (changed)
        Q_EMIT serverURLStringChanged(value);
}

void AppSettings::setOpenWindowAtLaunch(bool value)
{
    const bool changed = value != m_openWindowAtLaunch;
    m_openWindowAtLaunch = value;
    write(SettingKeys::openWindowAtLaunch, value);
    if (changed)
        Q_EMIT openWindowAtLaunchChanged(value);
}

bool AppSettings::markFirstRunCompleted()
{
    const bool changed = !m_firstRunCompleted;
    m_firstRunCompleted = true;
    write(SettingKeys::firstRunCompleted, true);
    if (changed)
        Q_EMIT firstRunCompletedChanged(true);
    // A failed save leaves the member true, so this run still counts the user as greeted.
    return m_preferences.lastWriteError().isEmpty();
}

void AppSettings::followService(const service::ServiceState& state)
{
    const qint64 port = state.installed ? state.port : serverURL().port(service::kDefaultPort);
    // setServerURLString writes and emits written() even for an equal value, so it is called only
    // when there is an update.
    if (const auto local = service::localServerURLUpdate(m_serverURLString, port))
        setServerURLString(*local);
}

bool opensWindowAtLaunch(bool restartMarker, bool openWindowAtLaunch, bool firstRunCompleted)
{
    // The marker outranks a first run: true, false, false gives false, while false, false, false
    // gives true.
    if (restartMarker)
        return false;
    return openWindowAtLaunch || !firstRunCompleted;
}

} // namespace vandril::app
