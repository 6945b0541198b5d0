#include "platform/preferences.h"

#include <QSettings>

namespace vandril::platform {

std::optional<QString> Preferences::string(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Preferences::boolean(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Text-based stores (INI files) give back "true"/"false" strings.
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

SettingsPreferences::SettingsPreferences()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Vandril"), QStringLiteral("Vandril")))
{
    checkWritable();
}

SettingsPreferences::SettingsPreferences(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
    checkWritable();
}

void SettingsPreferences::checkWritable()
{
    // Known before the first change: the launch decides on values it may not
    // be able to keep.
    m_lastWriteError = m_settings->isWritable() ? QString() : m_settings->fileName();
}

SettingsPreferences::~SettingsPreferences() = default;

QVariant SettingsPreferences::value(const QString& key) const
{
    return m_settings->value(key);
}

void SettingsPreferences::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    save();
}

void SettingsPreferences::remove(const QString& key)
{
    m_settings->remove(key);
    save();
}

void SettingsPreferences::save()
{
    // Persist at once: a crash or a kill must not lose a change the user made.
    m_settings->sync();
    const bool saved = m_settings->status() == QSettings::NoError && m_settings->isWritable();
    m_lastWriteError = saved ? QString() : m_settings->fileName();
}

} // namespace vandril::platform
