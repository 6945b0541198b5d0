#include "webapp/web_app_profile.h"

#include <QDir>
#include <QWebEngineProfile>

namespace vandril::webapp {

WebAppProfile::WebAppProfile(const QString& folder, DownloadEnvironment downloads)
    // A named profile: an unnamed one keeps nothing on disk.
    : m_profile(std::make_unique<QWebEngineProfile>(QString(kStorageName)))
{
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
}

} // namespace vandril::webapp
