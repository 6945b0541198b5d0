#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vandril::logs {

class ElidedLabel;

// The log window's bottom bar: the followed file's path and what can be done
// with the logs. It shows what the window tells it and only reports the
// user's requests; the window runs them.
class LogFileBar final : public QWidget {
    Q_OBJECT

public:
    explicit LogFileBar(QWidget* parent = nullptr);

    void setPath(const QString& path);
    // While an archive is written: its progress shows, and the archive and
    // clear buttons wait for it.
    void setArchiving(bool archiving);
    // The server's state in words, a status line a screen reader speaks
    // when it changes; empty hides it.
    void setServerStatus(const QString& status);

    [[nodiscard]] QPushButton* revealButton() const { return m_revealButton; }
    [[nodiscard]] QLabel* pathLabel() const;
    [[nodiscard]] QProgressBar* archiveProgress() const { return m_archiveProgress; }
    [[nodiscard]] QPushButton* archiveButton() const { return m_archiveButton; }
    [[nodiscard]] QPushButton* clearButton() const { return m_clearButton; }
    [[nodiscard]] QLabel* serverStatusLabel() const { return m_serverStatus; }

signals:
    void revealRequested();
    void archiveRequested();
    void clearRequested();

private:
    QPushButton* m_revealButton = nullptr;
    ElidedLabel* m_pathLabel = nullptr;
    QLabel* m_serverStatus = nullptr;
    QProgressBar* m_archiveProgress = nullptr;
    QPushButton* m_archiveButton = nullptr;
    QPushButton* m_clearButton = nullptr;
};

} // namespace vandril::logs
