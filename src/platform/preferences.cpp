#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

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

namespace {

QString userSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Vandril/Vandril.conf");
}

} // namespace

SettingsPreferences::SettingsPreferences() : SettingsPreferences(userSettingsFile()) {}

SettingsPreferences::SettingsPreferences(QString file) : m_file(std::move(file))
{
    load();
}

SettingsPreferences::~SettingsPreferences() = default;

SettingsPreferences::Refusal SettingsPreferences::refusal() const
{
    const QByteArray native = QFile::encodeName(m_file);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return {QString::fromLocal8Bit(std::strerror(errno)), false};
        // The nearest folder that exists must be one we can create in. Asked
        // of the file system, so that reading changes nothing.
        QFileInfo folder(QFileInfo(m_file).absolutePath());
        while (!folder.exists() && !folder.isRoot())
            folder = QFileInfo(folder.absolutePath());
        return {folder.isDir() && folder.isWritable() ? QString() : QStringLiteral("folder not writable"), true};
    }
    // Writing through a link would replace whatever it points at, another
    // file of the user's or, for root, a device node.
    if (S_ISLNK(info.st_mode))
        return {QStringLiteral("a symbolic link"), false};
    if (!S_ISREG(info.st_mode))
        return {QStringLiteral("not a regular file"), false};
    if (info.st_size > kMaxFileBytes)
        return {QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes), false};
    if (!QFileInfo(m_file).isWritable())
        return {QStringLiteral("not writable"), true};
    return {};
}

void SettingsPreferences::load()
{
    m_values.clear();
    const Refusal refused = refusal();
    m_lastWriteError = refused.reason.isEmpty() ? QString() : QStringLiteral("%1 (%2)").arg(m_file, refused.reason);
    // What a link points at is not ours, and a huge file would cost every
    // launch seconds and hundreds of MB: such a file is not read either.
    if (!refused.readable || !QFileInfo::exists(m_file))
        return;
    const QSettings settings(m_file, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        m_values.insert(key, settings.value(key));
}

QVariant SettingsPreferences::value(const QString& key) const
{
    return m_values.value(key);
}

void SettingsPreferences::setValue(const QString& key, const QVariant& value)
{
    change([&](QVariantMap& values) { values.insert(key, value); });
}

void SettingsPreferences::remove(const QString& key)
{
    change([&](QVariantMap& values) { values.remove(key); });
}

void SettingsPreferences::change(const std::function<void(QVariantMap&)>& edit)
{
    // Another process (the command line) may have written since we read:
    // its keys are kept, ours applied on top.
    const QVariantMap before = m_values;
    load();
    if (!m_lastWriteError.isEmpty()) {
        m_values = before;
        edit(m_values);
        return;
    }
    edit(m_values);
    // Persist at once: a crash or a kill must not lose a change the user made.
    if (const QString failure = save(); !failure.isEmpty())
        m_lastWriteError = QStringLiteral("%1 (%2)").arg(m_file, failure);
}

QString SettingsPreferences::save() const
{
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create %1").arg(folder);
    // Written beside the file and renamed over it: a reader never sees half
    // a file, and a link planted at the name is replaced, never followed.
    QTemporaryFile temporary(folder + QStringLiteral("/.Vandril.conf.XXXXXX"));
    if (!temporary.open())
        return temporary.errorString();
    temporary.close();
    {
        QSettings settings(temporary.fileName(), QSettings::IniFormat);
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return QStringLiteral("cannot write %1").arg(temporary.fileName());
    }
    QFile::setPermissions(temporary.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (const Refusal refused = refusal(); !refused.reason.isEmpty())
        return refused.reason;
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(m_file).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    temporary.setAutoRemove(false);
    return {};
}

} // namespace vandril::platform
