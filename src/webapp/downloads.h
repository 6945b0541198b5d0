#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;


namespace vandril::platform {
class Logger;
}

namespace vandril::webapp {

struct DownloadEnvironment {
    // The user's Downloads folder.
    QString folder;
    // Asks where to save, proposing `proposedPath` (a free name in the
    // folder); answers the chosen path, or empty when the user cancelled.
    // The dialog confirms replacing a file the user picked. Empty: saved
    // to the proposed path without asking.
    std::function<QString(QWidget* parent, const QString& proposedPath)> askSavePath;
    // Where the scheme and host of each download go; may be null.
    platform::Logger* logger = nullptr;
};

// Saves what the pages of one profile download: the engine fetches it with
// the page's own cookies (or, for data: and blob:, from the page's own data)
// and writes it where the user chose. Nothing downloaded ever reaches
// another program.
class DownloadSaver final : public QObject {
    Q_OBJECT
public:
    DownloadSaver(QWebEngineProfile* profile, DownloadEnvironment environment, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DownloadSaver)

    // The window a save dialog is shown over.
    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }

Q_SIGNALS:
    // `fileName` is the name saved under; `total` is -1 while unknown.
    void progressed(quint32 id, const QString& fileName, qint64 received, qint64 total);
    void saved(quint32 id, const QString& path);
    void failed(quint32 id, const QString& fileName, const QString& reason);

private:
    void onRequested(QWebEngineDownloadRequest* download);
    void watch(QWebEngineDownloadRequest* download, const QString& source);

    DownloadEnvironment m_env;
    QPointer<QWidget> m_dialogParent;
};

} // namespace vandril::webapp
