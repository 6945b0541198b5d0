#include "webapp/web_app_profile.h"

#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace vandril::webapp {
namespace {

namespace files = platform::files;

// The folder the engine makes for a profile of `storageName` as soon as the
// profile exists, before any other path can be given to it.
QString engineDefaultFolder(QLatin1StringView storageName)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("QtWebEngine/") + storageName);
}

// Takes away the engine's default folder for the profile, and the empty
// folders above it up to the data folder's root, when the engine's first
// preferences file is all it holds: then nothing else has used it.
void removeEngineFolder(const QString& folder)
{
    const QDir dir(folder);
    const QString prefs = QStringLiteral("user_prefs.json");
    if (dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) != QStringList{prefs})
        return;
    const std::optional<files::FileStatus> status = files::statusAt(dir.filePath(prefs));
    if (!status || !status->regular || !files::removeFile(dir.filePath(prefs)))
        return;
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (QString path = folder; path.startsWith(root + QLatin1Char('/')); path = QFileInfo(path).path()) {
        if (!files::removeEmptyDirectory(path))
            return;
    }
}

} // namespace

WebAppProfile::WebAppProfile(const QString& folder, DownloadEnvironment downloads)
    : m_engineFolder(engineDefaultFolder(kStorageName))
{
    // A named profile: an unnamed one keeps nothing on disk.
    m_profile = std::make_unique<QWebEngineProfile>(QString(kStorageName));
    m_profile->setPersistentStoragePath(folder);
    // Set explicitly so nothing lands in the engine's default folders.
    m_profile->setCachePath(QDir(folder).filePath(QStringLiteral("Cache")));
    m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    m_downloads = std::make_unique<DownloadSaver>(m_profile.get(), std::move(downloads));
}

// The saver lets go of the profile's signal before the profile goes.
WebAppProfile::~WebAppProfile()
{
    m_downloads.reset();
    m_profile.reset();
    // Made as the profile was, before its path could be set, and written to
    // a moment later: only `folder` holds the profile, so the engine's own
    // folder goes once the engine is done with it.
    removeEngineFolder(m_engineFolder);
}

} // namespace vandril::webapp
