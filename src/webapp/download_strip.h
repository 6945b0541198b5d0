#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace vandril::webapp {

class DownloadSaver;

// A strip under the page that says what the downloads are doing: progress
// for one that takes a while, where a finished one was saved, and why one
// failed (which stays until dismissed).
class DownloadStrip final : public QWidget {
    Q_OBJECT
public:
    explicit DownloadStrip(DownloadSaver& saver, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DownloadStrip)

    [[nodiscard]] QString text() const;
    [[nodiscard]] bool failed() const { return m_failed; }

    // A download shorter than this never shows its progress.
    static constexpr auto kProgressDelay = std::chrono::milliseconds(700);
    static constexpr auto kSavedNoticeTime = std::chrono::seconds(6);

private:
    void showMessage(const QString& text, bool failure);

    QLabel* m_label = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer m_hideTimer;
    QTimer m_progressDelay;
    bool m_failed = false;
};

} // namespace vandril::webapp
