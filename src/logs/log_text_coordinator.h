#pragma once

#include "logs/log_line.h"
#include "platform/clock.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QTextCursor;

namespace vandril::logs {

// Two-way access to the window's following flag (shown as Live or
// Paused): true while the view keeps itself at the newest line.
struct FollowingBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// The plain text view lays blocks out only when they are shown or asked
// about, and keeps where they are to itself; this measures the end of the
// text from the blocks on screen.
class LogPlainTextEdit final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Pixels from the bottom of the visible area to the end of the text.
    // Lays out (and measures) only the blocks from the top of the view down,
    // and stops once the distance is beyond `limit`.
    [[nodiscard]] double distanceFromEnd(double limit);
};

// Owns the decisions about the text: which lines are drawn, when to redraw,
// and whether the user's scrolling turns following off or on again.
class LogTextCoordinator final : public QObject {
public:
    // Further from the end than this (in device-independent pixels), the
    // view no longer follows.
    static constexpr double followDistance = 24;
    // Coming to rest near the end resumes following only this soon after
    // the user's own scrolling, typing or dragging.
    static constexpr std::chrono::milliseconds userInputWindow{600};

    LogTextCoordinator(FollowingBinding isFollowing, int maxDisplayLines, const platform::Clock* clock);
    ~LogTextCoordinator() override;
    Q_DISABLE_COPY_MOVE(LogTextCoordinator)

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
    static constexpr size_t kRoleCount = 5;
    using RoleColours = std::array<QColor, kRoleCount>;
    // The level colours on the text's palette now.
    [[nodiscard]] RoleColours roleColours() const;
    // Redraws the shown lines in the current palette's level colours.
    void recolour();
    void fullRender(const QList<LogLine>& lines);
    // Removes the oldest `count` lines from the top of the text.
    void dropFront(qsizetype count);
    void appendLines(const QList<LogLine>& lines, qsizetype from);
    void insertLines(QTextCursor& cursor, const QList<LogLine>& lines, qsizetype from);
    void scrollToEnd();
    void caretMoved();
    // The end of the newest line, where the caret rests while following.
    [[nodiscard]] int newestLinePosition() const;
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
    // What the shown lines were drawn in, by LogColor.
    RoleColours m_roleColours;
};

} // namespace vandril::logs
