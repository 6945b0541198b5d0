#include "webapp/web_app_profile.h"

#include <QDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace vandril::webapp {

WebAppProfile::WebAppProfile(const QString& folder, OpenURL openURL)
    // A named profile: an unnamed one keeps nothing on disk.
    : m_profile(std::make_unique<QWebEngineProfile>(QString(kStorageName)))
{
    m_profile->setPersistentStoragePath(folder);
    // Set explicitly so nothing lands in the engine's default folders.
    m_profile->setCachePath(QDir(folder).filePath(QStringLiteral("Cache")));
    m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    QObject::connect(m_profile.get(), &QWebEngineProfile::downloadRequested, m_profile.get(),
                     [openURL = std::move(openURL)](QWebEngineDownloadRequest* download) {
                         const QUrl url = download->url();
                         download->cancel();
                         if (!url.isEmpty())
                             openURL(url);
                     });
}

WebAppProfile::~WebAppProfile() = default;

} // namespace vandril::webapp
