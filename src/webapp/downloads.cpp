/*
 * Settles a name and folder for each download the profile announces and lets the engine write it.
 * onRequested() picks a free name, asks for a path when a dialog function is set, then either
 * cancels or sets the target, hands over to watch() and accepts. watch() turns the engine's
 * signals into progressed(), saved() and failed(), keyed by the download's id.
 */
#include "webapp/downloads.h"

#include "platform/files.h"
#include "platform/logger.h"
#include "webapp/web_window_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace vandril::webapp {

DownloadSaver::DownloadSaver(QWebEngineProfile* profile, DownloadEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadSaver::onRequested);
}

void DownloadSaver::onRequested(QWebEngineDownloadRequest* download)
{
    const QString source = describeSource(download->url());
    QString suggested = download->suggestedFileName();
    // A saved page whose name has no suffix gets one: "Report" becomes "Report.mhtml", while
    // "report.html" stays as it is.
    if (download->isSavePageDownload() && QFileInfo(suggested).suffix().isEmpty())
        suggested += QStringLiteral(".mhtml");
    // Made before the dialog, so that it opens there.
    const bool folderReady = platform::files::createDirectories(m_env.folder).ok();
    const QDir folder(m_env.folder);
    // exists() follows links and calls a dangling one missing, so isSymLink() is asked too;
    // otherwise that name would pass as free.
    const QString name = freeDownloadName(safeDownloadName(suggested), [&](const QString& candidate) {
        return QFileInfo::exists(folder.filePath(candidate)) || QFileInfo(folder.filePath(candidate)).isSymLink();
    });
    QString path = folder.filePath(name);
    if (m_env.askSavePath) {
        path = m_env.askSavePath(m_dialogParent, path);
        if (path.isEmpty()) {
            // Answered within the handler: an unanswered request is
            // cancelled by the engine, which would be the same.
            download->cancel();
            if (m_env.logger)
                m_env.logger->info(QStringLiteral("Download from %1 cancelled by the user").arg(source));
            return;
        }
    } else if (!folderReady) {
        // Fatal only without a dialog, where the user could have picked another folder. watch()
        // has not connected yet, so failed() is emitted just this once.
        download->cancel();
        Q_EMIT failed(download->id(), name, tr("The folder %1 cannot be created.").arg(m_env.folder));
        return;
    }
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    // Connected before accept(), so that no state change it brings on is missed.
    watch(download, source);
    download->accept();
}

void DownloadSaver::watch(QWebEngineDownloadRequest* download, const QString& source)
{
    const quint32 id = download->id();
    const auto report = [this, download, id] {
        // A count that trails the end must not bring back "Downloading".
        if (download->isFinished())
            return;
        Q_EMIT progressed(id, download->downloadFileName(), download->receivedBytes(), download->totalBytes());
    };
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, report);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download, id, source](QWebEngineDownloadRequest::DownloadState state) {
                const QString path = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
                switch (state) {
                case QWebEngineDownloadRequest::DownloadCompleted:
                    if (m_env.logger)
                        m_env.logger->info(QStringLiteral("Download from %1 saved").arg(source));
                    Q_EMIT saved(id, path);
                    break;
                // An interruption ends the download here as a cancellation does: both are reported
                // through failed(), and nothing resumes it.
                case QWebEngineDownloadRequest::DownloadInterrupted:
                case QWebEngineDownloadRequest::DownloadCancelled: {
                    const QString reason = state == QWebEngineDownloadRequest::DownloadCancelled
                        ? tr("The download was cancelled.")
                        : download->interruptReasonString();
                    // Both values go in with one arg() call, so a "%2" within the source is not
                    // taken for a placeholder.
                    if (m_env.logger)
                        m_env.logger->error(QStringLiteral("Download from %1 failed: %2").arg(source, reason));
                    Q_EMIT failed(id, download->downloadFileName(), reason);
                    break;
                }
                case QWebEngineDownloadRequest::DownloadRequested:
                case QWebEngineDownloadRequest::DownloadInProgress:
                    break;
                }
            });
    // A first report at once, so that listeners know the id and name before more bytes arrive.
    report();
}

} // namespace vandril::webapp
