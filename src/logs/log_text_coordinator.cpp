#include "logs/log_text_coordinator.h"

#include "logs/log_colors.h"
#include "logs/log_display.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>
#include <array>
#include <utility>

namespace vandril::logs {

namespace {

// Qt 6.4 compares two empty lists by handing memcmp a null pointer when one
// of them was never allocated.
bool sameIDs(const QList<quint64>& a, const QList<quint64>& b)
{
    return a.size() == b.size() && (a.isEmpty() || std::equal(a.cbegin(), a.cend(), b.cbegin()));
}

} // namespace

double LogPlainTextEdit::distanceFromEnd(double limit)
{
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return 0;
    const double visibleBottom = viewport()->height();
    double bottom = blockBoundingGeometry(block).translated(contentOffset()).top();
    for (; block.isValid(); block = block.next()) {
        if (block.isVisible())
            bottom += blockBoundingRect(block).height();
        if (bottom - visibleBottom > limit)
            return bottom - visibleBottom;
    }
    return std::max(0.0, bottom - visibleBottom);
}

LogTextCoordinator::LogTextCoordinator(FollowingBinding isFollowing, int maxDisplayLines, const platform::Clock* clock)
    : m_isFollowing(std::move(isFollowing))
    , m_maxDisplayLines(maxDisplayLines)
    , m_clock(clock)
{
    // The application-wide filter sees every event before its widget does:
    // the only way to tell the user's own scrolling from the view's.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

LogTextCoordinator::~LogTextCoordinator()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void LogTextCoordinator::attach(QPlainTextEdit* textView)
{
    m_textView = textView;
    m_scrollView = textView;
    QScrollBar* bar = textView->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { viewportMoved(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { viewportMoved(); });
    connect(textView, &QPlainTextEdit::cursorPositionChanged, this, [this] { caretMoved(); });
}

void LogTextCoordinator::apply(const QList<LogLine>& lines, const QString& signature, bool forced)
{
    if (!m_textView || !m_textView->document())
        return;
    QList<quint64> ids;
    ids.reserve(lines.size());
    for (const LogLine& line : lines)
        ids.append(line.id());
    const bool sameSignature = m_lastFilterSignature && *m_lastFilterSignature == signature;

    bool jumpToEnd = false;
    if (forced) {
        m_isMutating = true;
        jumpToEnd = true;
    } else {
        const bool following = m_isFollowing.get && m_isFollowing.get();
        const int selection = selectionLength();
        if (!sameSignature) {
            m_isMutating = true;
            jumpToEnd = true;
        } else if (sameIDs(ids, m_renderedIDs)) {
            return;
        } else {
            m_isMutating = true;
            const qsizetype rendered = m_renderedIDs.size();
            if (rendered == 0) {
                jumpToEnd = selection == 0;
            } else {
                const qsizetype start = ids.isEmpty() ? -1 : m_renderedIDs.indexOf(ids.first());
                const bool overlaps = start >= 0 && rendered - start <= ids.size()
                    && std::equal(m_renderedIDs.cbegin() + start, m_renderedIDs.cend(), ids.cbegin());
                if (overlaps) {
                    const qsizetype added = ids.size() - (rendered - start);
                    if (following) {
                        // The tailer dropped old lines from the front: they
                        // leave the top, unless the user is selecting.
                        if (selection == 0)
                            dropFront(start);
                        if (added >= 1)
                            appendLines(lines, ids.size() - added);
                        scrollToEnd();
                    } else {
                        if (added >= 1)
                            appendLines(lines, ids.size() - added);
                        if (m_renderedIDs.size() > m_maxDisplayLines && selection == 0) {
                            // Back to the tailer's lines; the reader keeps
                            // their scroll position.
                            QScrollBar* bar = m_textView->verticalScrollBar();
                            const int offset = bar->value();
                            dropFront(m_renderedIDs.size() - ids.size());
                            bar->setValue(std::min(offset, bar->maximum()));
                        }
                    }
                } else if (selection > 0) {
                    // The selection survives until the user lets it go.
                } else if (!following && m_scrollView) {
                    const int offset = m_textView->verticalScrollBar()->value();
                    fullRender(lines);
                    QScrollBar* bar = m_textView->verticalScrollBar();
                    bar->setValue(std::min(offset, bar->maximum()));
                } else {
                    jumpToEnd = true;
                }
            }
        }
    }

    if (jumpToEnd) {
        fullRender(lines);
        m_lastFilterSignature = signature;
        scrollToEnd();
        setFollowing(true);
    }

    // Cleared only after every scroll notification this update caused has
    // been delivered and ignored.
    QMetaObject::invokeMethod(this, [this] { m_isMutating = false; }, Qt::QueuedConnection);
}

void LogTextCoordinator::viewportMoved()
{
    // Measuring lays out blocks, which can move the scroll range again.
    if (m_isMutating || m_isMeasuring)
        return;
    if (m_scrollView && m_textView && distanceFromEnd() > followDistance) {
        setFollowing(false);
        return;
    }
    if (m_lastUserInput && *m_lastUserInput >= m_clock->now() - userInputWindow)
        setFollowing(true);
}

void LogTextCoordinator::caretMoved()
{
    // A keyboard reader moves the caret, and the view scrolls only once the
    // caret leaves the screen: a caret the user took off the last line (by
    // arrows, Home, Page Up or a find match) is as much a step away from the
    // newest line as the wheel.
    if (m_isMutating || !m_textView || !m_lastUserInput || *m_lastUserInput < m_clock->now() - userInputWindow)
        return;
    const QTextCursor cursor = m_textView->textCursor();
    if (cursor.position() < newestLinePosition() || cursor.hasSelection()) {
        setFollowing(false);
        return;
    }
    // Taken back to the newest line (Ctrl+End, Down from the last line): the
    // window follows again, as it does when the wheel reaches the end. The
    // text view scrolls only far enough to show the caret, which leaves the
    // end out of view where lines are still to be laid out.
    if (m_isFollowing.get && !m_isFollowing.get()) {
        const bool wasMutating = std::exchange(m_isMutating, true);
        scrollToEnd();
        m_isMutating = wasMutating;
        setFollowing(true);
    }
}

int LogTextCoordinator::newestLinePosition() const
{
    // Every line ends in a line feed, so the text ends on an empty block;
    // the newest line is the one before it.
    const QTextBlock last = m_textView->document()->lastBlock();
    const QTextBlock previous = last.previous();
    return last.length() <= 1 && previous.isValid() ? previous.position() + previous.length() - 1 : last.position();
}

double LogTextCoordinator::distanceFromEnd()
{
    if (!m_textView)
        return 0;
    // The scroll range counts blocks not yet laid out as one line each, so it
    // says little about pixels; the blocks themselves do.
    auto* textView = dynamic_cast<LogPlainTextEdit*>(m_textView.data());
    if (!textView) {
        const QScrollBar* bar = m_textView->verticalScrollBar();
        return double(bar->maximum() - bar->value()) * QFontMetricsF(m_textView->font()).lineSpacing();
    }
    const bool wasMeasuring = std::exchange(m_isMeasuring, true);
    const double distance = textView->distanceFromEnd(followDistance);
    m_isMeasuring = wasMeasuring;
    return distance;
}

void LogTextCoordinator::setFollowing(bool value)
{
    if (!m_isFollowing.get || !m_isFollowing.set || m_isFollowing.get() == value)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, value] {
            if (m_isFollowing.get() != value)
                m_isFollowing.set(value);
        },
        Qt::QueuedConnection);
}

bool LogTextCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
        if (watched == m_textView)
            recolour();
        break;
    case QEvent::Wheel:
    case QEvent::KeyPress:
        recordUserInput(watched);
        break;
    case QEvent::MouseMove:
        if (static_cast<QMouseEvent*>(event)->buttons().testFlag(Qt::LeftButton))
            recordUserInput(watched);
        break;
    default:
        break;
    }
    return false;
}

void LogTextCoordinator::recordUserInput(QObject* target)
{
    if (!m_scrollView || !target)
        return;
    QWidget* ourWindow = m_scrollView->window();
    if (target->isWidgetType()) {
        if (static_cast<QWidget*>(target)->window() != ourWindow)
            return;
    } else if (target->isWindowType()) {
        if (static_cast<QWindow*>(target) != ourWindow->windowHandle())
            return;
    } else {
        return;
    }
    m_lastUserInput = m_clock->now();
}

int LogTextCoordinator::selectionLength() const
{
    if (!m_textView)
        return 0;
    const QTextCursor cursor = m_textView->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

LogTextCoordinator::RoleColours LogTextCoordinator::roleColours() const
{
    RoleColours colours;
    const QPalette palette = m_textView->palette();
    for (size_t index = 0; index < colours.size(); ++index)
        colours[index] = resolveColor(static_cast<LogColor>(index), palette);
    return colours;
}

void LogTextCoordinator::insertLines(QTextCursor& cursor, const QList<LogLine>& lines, qsizetype from)
{
    m_roleColours = roleColours();
    std::array<QTextCharFormat, kRoleCount> formats;
    for (size_t index = 0; index < formats.size(); ++index)
        formats[index].setForeground(m_roleColours[index]);
    const auto formatFor = [&](LogColor role) -> const QTextCharFormat& { return formats[static_cast<size_t>(role)]; };

    // Consecutive lines of one colour go in as one insertion: a log is
    // mostly runs of one level, and each insertion costs a format lookup.
    QString run;
    LogColor runColor = LogColor::label;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const LogLine& line = lines.at(i);
        const LogColor lineColor = color(line.level());
        if (lineColor != runColor && !run.isEmpty()) {
            cursor.insertText(run, formatFor(runColor));
            run.clear();
        }
        runColor = lineColor;
        run += shownLineText(displayText(line));
        run += u'\n';
    }
    if (!run.isEmpty())
        cursor.insertText(run, formatFor(runColor));
}

void LogTextCoordinator::recolour()
{
    if (!m_textView)
        return;
    const RoleColours fresh = roleColours();
    if (fresh == m_roleColours)
        return;
    // The lines keep their text, place and selection; only the colour each
    // level was drawn in becomes the new theme's.
    const RoleColours old = std::exchange(m_roleColours, fresh);
    m_isMutating = true;
    QTextDocument* document = m_textView->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const QColor drawn = part.charFormat().foreground().color();
            const auto role = std::find(old.cbegin(), old.cend(), drawn);
            if (role == old.cend())
                continue;
            QTextCharFormat format;
            format.setForeground(fresh[size_t(role - old.cbegin())]);
            cursor.setPosition(part.position());
            cursor.setPosition(part.position() + part.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
    cursor.endEditBlock();
    QMetaObject::invokeMethod(
        this, [this] { m_isMutating = false; }, Qt::QueuedConnection);
}

void LogTextCoordinator::fullRender(const QList<LogLine>& lines)
{
    QTextDocument* document = m_textView->document();
    // Clearing drops the whole piece table at once, much faster than
    // deleting the text through a cursor; margins and font stay.
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    insertLines(cursor, lines, 0);
    cursor.endEditBlock();
    m_renderedIDs.clear();
    m_renderedIDs.reserve(lines.size());
    for (const LogLine& line : lines)
        m_renderedIDs.append(line.id());
}

void LogTextCoordinator::dropFront(qsizetype count)
{
    if (count <= 0)
        return;
    if (count >= m_renderedIDs.size()) {
        fullRender({});
        return;
    }
    // One block per line: removing the leading blocks leaves the rest of
    // the layout as it is, where a redraw would lay out every line again.
    QTextDocument* document = m_textView->document();
    QTextCursor cursor(document);
    cursor.setPosition(document->findBlockByNumber(int(count)).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_renderedIDs.remove(0, count);
}

void LogTextCoordinator::appendLines(const QList<LogLine>& lines, qsizetype from)
{
    QTextCursor cursor(m_textView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    insertLines(cursor, lines, from);
    cursor.endEditBlock();
    for (qsizetype i = from; i < lines.size(); ++i)
        m_renderedIDs.append(lines.at(i).id());
}

void LogTextCoordinator::scrollToEnd()
{
    // The caret follows too, so that the reader's keys start from the
    // newest line; a selection stays where the user made it.
    if (selectionLength() == 0) {
        QTextCursor caret = m_textView->textCursor();
        caret.setPosition(newestLinePosition());
        m_textView->setTextCursor(caret);
    }
    // Blocks laid out for the first time may wrap into more lines and move
    // the end further down; a few rounds settle it.
    QScrollBar* bar = m_textView->verticalScrollBar();
    for (int round = 0; round < 4; ++round) {
        bar->setValue(bar->maximum());
        if (distanceFromEnd() < 1)
            break;
    }
}

} // namespace vandril::logs
