/*
 * Shows a file by sending an asynchronous D-Bus call and opening its folder when that call fails.
 * Without a session bus, or when the file is gone, the folder opens at once.
 */
#include "platform/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace vandril::platform {

namespace {

// The folder opens only after the call has failed, so this limits how long a silent file manager
// leaves the user with nothing.
constexpr int kAnswerTimeoutMs = 3000;

} // namespace

DesktopFileManager::DesktopFileManager(UrlOpener openFolder)
    : m_openFolder(openFolder ? std::move(openFolder) : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
{
}

void DesktopFileManager::reveal(const QString& path)
{
    const QFileInfo info(path);
    // The folder itself when the file is gone: there is nothing to select.
    const QUrl folder = QUrl::fromLocalFile(info.exists() && info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    // A copy for the lambda below, as the answer may arrive after this object is destroyed.
    const UrlOpener openFolder = m_openFolder;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !info.exists()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs));
    // The watcher has no parent and must delete itself; a timeout also ends in finished, as an
    // error.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             openFolder(folder);
                         finished->deleteLater();
                     });
}

} // namespace vandril::platform
