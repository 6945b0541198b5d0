#pragma once

#include "logs/log_line.h"
#include "platform/clock.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;
class QLineEdit;
class QPlainTextEdit;
class QTextCursor;

namespace vandril::logs {

// The read-only, selectable log text in the middle of the log window. The
// window hands it a new description on every change of its inputs; the
// coordinator then appends only the new lines where it can, redraws where it
// must, and leaves the text alone while the user has something selected.
class LogTextView final : public QWidget {
    Q_OBJECT

public:
    // Two-way access to the window's following flag (shown as Live or
    // Paused): true while the view keeps itself at the newest line.
    struct FollowingBinding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    struct Description {
        // Oldest first: the tailer's filtered lines.
        QList<LogLine> lines;
        QString filterSignature;
        // How many lines may pile up while the user reads further up.
        int maxDisplayLines = 10000;
        // The window increments it to ask for a jump to the newest line.
        qint64 jumpRequest = 0;
    };

    class Coordinator;

    // `clock` tells the user's recent scrolling from old; it must outlive the
    // view.
    LogTextView(const Description& description, FollowingBinding isFollowing, const platform::Clock* clock,
                QWidget* parent = nullptr);
    ~LogTextView() override;

    void setDescription(const Description& description);

    [[nodiscard]] QPlainTextEdit* textView() const { return m_textView; }
    [[nodiscard]] Coordinator& coordinator() const { return *m_coordinator; }
    [[nodiscard]] QLineEdit* findField() const { return m_findField; }
    void showFindBar();

private:
    void findNext(bool backwards);

    QPlainTextEdit* m_textView = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findField = nullptr;
    std::unique_ptr<Coordinator> m_coordinator;
};

// Owns the decisions about the text: which lines are drawn, when to redraw,
// and whether the user's scrolling turns following off or on again.
class LogTextView::Coordinator final : public QObject {
public:
    // Further from the end than this (in device-independent pixels), the
    // view no longer follows.
    static constexpr double followDistance = 24;
    // Coming to rest near the end resumes following only this soon after
    // the user's own scrolling, typing or dragging.
    static constexpr std::chrono::milliseconds userInputWindow{600};

    Coordinator(FollowingBinding isFollowing, int maxDisplayLines, const platform::Clock* clock);
    ~Coordinator() override;

    void attach(QPlainTextEdit* textView);
    void apply(const QList<LogLine>& lines, const QString& signature, bool forced);
    void viewportMoved();
    // Never changes the flag inside the current update: the change is queued
    // and made only if it still differs then.
    void setFollowing(bool value);

    [[nodiscard]] const QList<quint64>& renderedIDs() const { return m_renderedIDs; }
    [[nodiscard]] const std::optional<QString>& lastFilterSignature() const { return m_lastFilterSignature; }
    void clearLastFilterSignature() { m_lastFilterSignature.reset(); }
    [[nodiscard]] qint64 lastJumpRequest() const { return m_lastJumpRequest; }
    void setLastJumpRequest(qint64 request) { m_lastJumpRequest = request; }
    [[nodiscard]] bool isMutating() const { return m_isMutating; }
    [[nodiscard]] std::optional<platform::Clock::TimePoint> lastUserInput() const { return m_lastUserInput; }
    [[nodiscard]] int maxDisplayLines() const { return m_maxDisplayLines; }
    // How far the bottom of the visible area is above the end of the text,
    // in device-independent pixels; anything beyond followDistance may be
    // reported as just beyond it.
    [[nodiscard]] double distanceFromEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fullRender(const QList<LogLine>& lines);
    // Removes the oldest `count` lines from the top of the text.
    void dropFront(qsizetype count);
    void appendLines(const QList<LogLine>& lines, qsizetype from);
    void insertLines(QTextCursor& cursor, const QList<LogLine>& lines, qsizetype from);
    void scrollToEnd();
    [[nodiscard]] int selectionLength() const;
    void recordUserInput(QObject* target);

    QPointer<QAbstractScrollArea> m_scrollView;
    QPointer<QPlainTextEdit> m_textView;
    FollowingBinding m_isFollowing;
    int m_maxDisplayLines;
    QList<quint64> m_renderedIDs;
    std::optional<QString> m_lastFilterSignature;
    qint64 m_lastJumpRequest = 0;
    bool m_isMutating = false;
    bool m_isMeasuring = false;
    const platform::Clock* m_clock;
    std::optional<platform::Clock::TimePoint> m_lastUserInput;
};

} // namespace vandril::logs
