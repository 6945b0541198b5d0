#include "platform/preferences.h"

#include <QFileInfo>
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
    // be able to keep. Asked of the file system rather than of QSettings,
    // whose own check creates the folder, so that reading changes nothing.
    const QString file = m_settings->fileName();
    QFileInfo info(file);
    bool writable = false;
    if (info.exists()) {
        writable = info.isFile() && info.isWritable();
    } else {
        // The nearest folder that exists must be one we can create in.
        QFileInfo folder(info.absolutePath());
        while (!folder.exists() && !folder.isRoot())
            folder = QFileInfo(folder.absolutePath());
        writable = folder.isDir() && folder.isWritable();
    }
    m_lastWriteError = writable ? QString() : file;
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
