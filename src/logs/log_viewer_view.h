#pragma once

#include "logs/log_file_bar.h"
#include "logs/log_filter_bar.h"
#include "logs/log_tailer.h"
#include "logs/log_text_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace vandril::logs {

// What the log window asks of the rest of the application: the dialogs, the
// file manager and the maintenance operations. Each is a plain step so that
// tests answer it without a modal dialog.
struct LogViewerActions {
    // Shows the file in the file manager, selected.
    std::function<void(const QString& path)> reveal;
    // The save dialog for the archive; nullopt when cancelled.
    std::function<std::optional<QString>()> chooseArchiveDestination;
    // Builds the diagnostics report and writes the archive; the error's
    // text, or nullopt on success. Must not capture anything that dies with
    // the view: the task may outlive it.
    std::function<QCoro::Task<std::optional<QString>>(QString destination)> archive;
    std::function<void()> clearLogs;
    // "Clear Logs?": true for Clear.
    std::function<bool()> confirmClear;
    // A modal warning with a message and an informative text.
    std::function<void(const QString& message, const QString& informative)> warn;
};

// The log window's content: the source, level and text filters over the
// followed file, the lines themselves, and the file's maintenance actions.
// It re-renders from the tailer at most once per event-loop turn, however
// many lines arrive at once.
class LogViewerView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxDisplayLines = 10000;

    // `clock` drives the tailer and must outlive the view.
    LogViewerView(LogTailer::PathProvider paths, LogViewerActions actions, platform::Clock* clock,
                  QWidget* parent = nullptr);
    ~LogViewerView() override;

    [[nodiscard]] LogTailer& tailer() const { return *m_tailer; }
    [[nodiscard]] LogTextView& textView() const { return *m_textView; }
    [[nodiscard]] bool isFollowing() const { return m_isFollowing; }
    [[nodiscard]] bool isArchiving() const { return m_isArchiving; }
    [[nodiscard]] qint64 jumpRequest() const { return m_jumpRequest; }
    [[nodiscard]] int renderCount() const { return m_renderCount; }
    // What the lines are filtered by; a change redraws them.
    [[nodiscard]] LogLevel minimumLevel() const { return m_minimumLevel; }
    void setMinimumLevel(LogLevel level);
    [[nodiscard]] const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    // The user's actions, as the buttons run them.
    void jumpToNewest();
    void revealCurrentFile();
    QCoro::Task<> archiveLogs();
    void clearLogs();
    // The server's state in words, shown and announced while the window is
    // open.
    void setServerStatus(const QString& status) { m_fileBar->setServerStatus(status); }

    // For tests and the first-run sheet: the controls by role.
    [[nodiscard]] LogFilterBar* filterBar() const { return m_filterBar; }
    [[nodiscard]] LogFileBar* fileBar() const { return m_fileBar; }
    [[nodiscard]] QButtonGroup* sourcePicker() const { return m_filterBar->sourcePicker(); }
    [[nodiscard]] QComboBox* levelPicker() const { return m_filterBar->levelPicker(); }
    [[nodiscard]] QLineEdit* searchField() const { return m_filterBar->searchField(); }
    [[nodiscard]] QAbstractButton* clearSearchButton() const { return m_filterBar->clearSearchButton(); }
    [[nodiscard]] QLabel* followLabel() const { return m_filterBar->followLabel(); }
    [[nodiscard]] QWidget* followIndicator() const { return m_filterBar->followIndicator(); }
    [[nodiscard]] QLabel* emptyStateLabel() const { return m_emptyState; }
    [[nodiscard]] QPushButton* jumpButton() const { return m_jumpButton; }
    [[nodiscard]] QPushButton* revealButton() const { return m_fileBar->revealButton(); }
    [[nodiscard]] QLabel* pathLabel() const { return m_fileBar->pathLabel(); }
    [[nodiscard]] QProgressBar* archiveProgress() const { return m_fileBar->archiveProgress(); }
    [[nodiscard]] QPushButton* archiveButton() const { return m_fileBar->archiveButton(); }
    [[nodiscard]] QPushButton* clearButton() const { return m_fileBar->clearButton(); }

    static QString followingTooltip() { return LogFilterBar::followingTooltip(); }
    static QString pausedTooltip() { return LogFilterBar::pausedTooltip(); }

    // 620 by 360, or what the bars need when their words are longer.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildLogArea(const platform::Clock* clock);
    void scheduleRender();
    void render();
    void setFollowing(bool value);
    void setArchiving(bool value);

    LogViewerActions m_actions;
    LogTailer* m_tailer = nullptr;
    LogLevel m_minimumLevel = LogLevel::trace;
    QString m_searchText;
    LogTextView* m_textView = nullptr;
    bool m_isFollowing = true;
    bool m_isArchiving = false;
    qint64 m_jumpRequest = 0;
    QTimer* m_renderTimer = nullptr;
    int m_renderCount = 0;

    LogFilterBar* m_filterBar = nullptr;
    QLabel* m_emptyState = nullptr;
    QPushButton* m_jumpButton = nullptr;
    LogFileBar* m_fileBar = nullptr;
};

} // namespace vandril::logs
