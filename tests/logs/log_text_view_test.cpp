/*
 * Drives a LogTextView in a shown window and checks how a new list of lines changes its text and
 * when it keeps to the newest line. The fixture owns the description, a clock moved by hand and
 * the following flag, which the view reads and writes through callbacks. A test calls build first
 * and then update with further lists, and the contentsChange signals gathered in ChangeLog tell an
 * append from a redraw. Following changes are queued, so settle has to run before a test relies on
 * the flag after a scroll.
 */
#include "logs/log_text_view.h"

#include "fake_clock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>

#include <memory>

using namespace vandril::logs;
using namespace Qt::StringLiterals;
using vandril::test::waitUntil;

namespace {

// Ids run from first without gaps and the text is built from the id, so two calls with overlapping
// ranges give equal lines where they overlap. makeLines(0, 5000) and makeLines(1000, 5000) share
// 1000 to 4999, which lets a test choose between an overlapping and a wholly replaced list.
QList<LogLine> makeLines(quint64 first, qsizetype count, LogLevel level = LogLevel::info)
{
    QList<LogLine> lines;
    lines.reserve(count);
    for (quint64 id = first; id < first + quint64(count); ++id) {
        const QString text = u"line %1"_s.arg(id);
        lines.append(LogLine(id, u"12:00:00"_s, level, text, text, text));
    }
    return lines;
}

QList<quint64> idsOf(const QList<LogLine>& lines)
{
    QList<quint64> ids;
    for (const LogLine& line : lines)
        ids.append(line.id());
    return ids;
}

// Records how the document was changed: an append starts at the old end
// and removes nothing, a full render removes the old text from 0.
struct ChangeLog {
    struct Change {
        int position;
        int removed;
        int added;
    };
    QList<Change> changes;
    // oldLength is a characterCount, which includes the final paragraph separator, so text added
    // at the very end starts at oldLength - 1. With no changes at all the result is false: an
    // update that did nothing must not pass as an append.
    [[nodiscard]] bool onlyAppended(int oldLength) const
    {
        return !changes.isEmpty()
            && std::all_of(changes.begin(), changes.end(), [&](const Change& c) { return c.removed == 0 && c.position >= oldLength - 1; });
    }
    [[nodiscard]] bool redrew() const
    {
        return std::any_of(changes.begin(), changes.end(), [](const Change& c) { return c.position == 0 && c.removed > 0; });
    }
    // Old lines left the top and new ones were appended; nothing in between
    // was drawn again.
    [[nodiscard]] bool droppedFromTopAndAppended(int oldLength) const
    {
        // Each change must be either a pure removal at the top or a pure insertion further down.
        // The limit on removed rules out a full render, which takes the whole old text away. The
        // order of the two kinds does not matter.
        return !changes.isEmpty() && std::all_of(changes.begin(), changes.end(), [&](const Change& c) {
            return (c.position == 0 && c.removed > 0 && c.removed < oldLength - 1 && c.added == 0)
                || (c.removed == 0 && c.position > 0);
        });
    }
};

class TextViewTest : public ::testing::Test {
protected:
    // Makes a new view and waits until it is on screen, because scroll ranges depend on a real
    // layout. It can be called again in one test; the new view then replaces the old one. A failed
    // ASSERT here leaves only build, not the test that called it.
    void build(const QList<LogLine>& lines, const QString& signature = u"server|10|"_s)
    {
        description.lines = lines;
        description.filterSignature = signature;
        // The view gets callbacks in place of a value, so a test sees in following what the view
        // decided and can also set it from outside.
        view = std::make_unique<LogTextView>(description, LogTextView::FollowingBinding{
                                                              [this] { return following; },
                                                              [this](bool value) { following = value; },
                                                          },
                                             &clock);
        view->resize(700, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
        // Connected only after the first render has settled, so changeLog holds nothing from the
        // initial fill. With the view as context object, the connection ends when that view is
        // destroyed.
        QObject::connect(edit()->document(), &QTextDocument::contentsChange, view.get(),
                         [this](int position, int removed, int added) { changeLog.changes.append({position, removed, added}); });
    }

    // Only the lines are replaced. A filterSignature or jumpRequest that the test set in
    // description beforehand goes along with them, and the recorded changes then belong to this
    // update alone.
    void update(const QList<LogLine>& lines)
    {
        changeLog.changes.clear();
        description.lines = lines;
        view->setDescription(description);
    }

    // Lets the queued following changes and the mutation flag settle.
    static void settle()
    {
        // Several passes, since work done in one pass may queue more for the next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QPlainTextEdit* edit() const { return view->textView(); }
    QScrollBar* bar() const { return edit()->verticalScrollBar(); }
    LogTextView::Coordinator& coordinator() const { return view->coordinator(); }
    int documentLength() const { return edit()->document()->characterCount(); }

    bool atEnd() const { return bar()->value() == bar()->maximum(); }

    // Moves the bar without sending any input event. That is enough to stop following, but not to
    // resume it, which also needs recent input in the window: see touchWithWheel.
    void scrollUpByUser(int value)
    {
        bar()->setValue(value);
        settle();
    }

    // A wheel event on the text makes the next move count as the user's.
    void touchWithWheel()
    {
        const QPoint centre = edit()->viewport()->rect().center();
        QWheelEvent wheel(centre, edit()->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -1), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Delivered to the outer widget, which ignores it, so nothing
        // scrolls by itself.
        QApplication::sendEvent(view.get(), &wheel);
    }

    // Stands still unless a test advances it, so input grows old only on purpose and a slow
    // machine cannot change the result.
    vandril::test::FakeClock clock;
    bool following = true;
    LogTextView::Description description;
    // Declared after the clock and the following flag, so it is destroyed before them; it uses
    // both for as long as it lives.
    std::unique_ptr<LogTextView> view;
    ChangeLog changeLog;
};

} // namespace

TEST_F(TextViewTest, FirstDisplayRendersEverythingAtTheEnd)
{
    // Starts at false to show that the first display goes to the end and turns following on
    // whatever the flag said before.
    following = false;
    build(makeLines(0, 3000));
    EXPECT_EQ(coordinator().renderedIDs(), idsOf(makeLines(0, 3000)));
    // Every line ends with a line break, so 3000 lines leave one empty block after the last of
    // them.
    EXPECT_EQ(edit()->document()->blockCount(), 3001);
    EXPECT_EQ(edit()->document()->firstBlock().text(), u"12:00:00  INFO   line 0"_s);
    EXPECT_TRUE(atEnd());
    EXPECT_LT(coordinator().distanceFromEnd(), 1);
    EXPECT_GT(bar()->maximum(), 0);
    EXPECT_TRUE(following);
    EXPECT_FALSE(coordinator().isMutating());
    EXPECT_EQ(coordinator().lastFilterSignature(), u"server|10|"_s);

    const QFont font = edit()->font();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 11.5);
    // Columns line up: fontconfig does not flag every monospaced family as
    // fixed pitch (Noto Sans Mono), so measure the glyphs instead.
    const QFontMetricsF metrics(font);
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'M'));
    EXPECT_TRUE(edit()->isReadOnly());
    EXPECT_EQ(edit()->document()->documentMargin(), 8);
}

TEST_F(TextViewTest, WrappedLinesStillEndAtTheEnd)
{
    // 300 letters do not fit in a width of 700, so each line wraps over several rows and the
    // number of blocks no longer equals the number of rows to scroll.
    const auto longLines = [](quint64 first, qsizetype count) {
        QList<LogLine> lines;
        for (quint64 id = first; id < first + quint64(count); ++id) {
            const QString text = u"line %1 "_s.arg(id) + QString(300, u'w') + u" end %1"_s.arg(id);
            lines.append(LogLine(id, {}, LogLevel::info, text, text, text));
        }
        return lines;
    };
    // Looks at where the end of the text is drawn instead of comparing bar values, because
    // QPlainTextEdit lays out blocks lazily and its maximum can lag behind the wrapped rows.
    const auto endIsVisible = [&] {
        QTextCursor end(edit()->document());
        end.movePosition(QTextCursor::End);
        return edit()->viewport()->rect().contains(edit()->cursorRect(end));
    };
    build(longLines(0, 2000));
    EXPECT_TRUE(endIsVisible());
    EXPECT_LT(coordinator().distanceFromEnd(), 1);
    update(longLines(0, 2100));
    // Painting lays out what it shows; following must survive it.
    edit()->viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(endIsVisible());
    EXPECT_TRUE(following);
}

TEST_F(TextViewTest, ColoursEachLineByLevel)
{
    QList<LogLine> lines = makeLines(0, 2, LogLevel::info);
    lines += makeLines(2, 1, LogLevel::error);
    lines += makeLines(3, 1, LogLevel::unknown);
    build(lines);
    const QTextDocument* document = edit()->document();
    // Reads the first fragment of the block only, so it tells the colour at the start of the line
    // and not whether the whole line has it.
    const auto colourOf = [&](int block) {
        return document->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
    };
    EXPECT_EQ(colourOf(0), colourOf(1));
    EXPECT_NE(colourOf(0), colourOf(2));
    EXPECT_NE(colourOf(2), colourOf(3));
    // An unknown level has no name to show: the time is followed directly by the text, with no
    // padded gap where a level would be.
    EXPECT_EQ(document->findBlockByNumber(3).text(), u"12:00:00  line 3"_s);
}

TEST_F(TextViewTest, ShowsBidirectionalControlsInsteadOfObeyingThem)
{
    // An override would show "invoice exe.pdf" for this file name.
    const QString message = u"invoice \u202Efdp.exe \u2066isolated\u2069"_s;
    // The embedding override and both isolate marks must each come out as one U+FFFD, so the
    // letters stay in their stored order and the reader sees the name as fdp.exe.
    build({LogLine(0, u"12:00:00"_s, LogLevel::warn, message, message, message)});
    EXPECT_EQ(edit()->document()->findBlockByNumber(0).text(),
              u"12:00:00  WARN   invoice \uFFFDfdp.exe \uFFFDisolated\uFFFD"_s);
}

TEST_F(TextViewTest, AppendsOnlyNewLinesWhileFollowing)
{
    build(makeLines(0, 100));
    const int oldLength = documentLength();
    update(makeLines(0, 150));
    EXPECT_TRUE(changeLog.onlyAppended(oldLength));
    EXPECT_FALSE(changeLog.redrew());
    EXPECT_EQ(coordinator().renderedIDs(), idsOf(makeLines(0, 150)));
    EXPECT_TRUE(atEnd());
    settle();
    EXPECT_TRUE(following);
}

TEST_F(TextViewTest, DropsOldLinesFromTheTopWhileFollowing)
{
    build(makeLines(0, 5000));
    const int oldLength = documentLength();
    update(makeLines(1000, 5000));
    EXPECT_TRUE(changeLog.droppedFromTopAndAppended(oldLength));
    EXPECT_EQ(coordinator().renderedIDs(), idsOf(makeLines(1000, 5000)));
    EXPECT_TRUE(atEnd());
}

TEST_F(TextViewTest, IdenticalLinesChangeNothing)
{
    build(makeLines(0, 500));
    // Scrolled away from both ends, so a needless redraw or a jump to the end would show in the
    // bar's value as well.
    scrollUpByUser(10);
    const int value = bar()->value();
    update(makeLines(0, 500));
    EXPECT_TRUE(changeLog.changes.isEmpty());
    EXPECT_EQ(bar()->value(), value);
}

TEST_F(TextViewTest, ScrollingUpStopsFollowingAndKeepsThePlaceWhileLinesArrive)
{
    build(makeLines(0, 5000));
    scrollUpByUser(100);
    ASSERT_FALSE(following);

    // The tailer's window slides by 1000 lines a poll; the text keeps the
    // dropped lines until it holds more than 10000.
    quint64 first = 0;
    // Poll 5 brings the text to 5000 + 5 * 1000 = 10000 lines, exactly the limit, so nothing is
    // dropped yet.
    for (int poll = 1; poll <= 5; ++poll) {
        first += 1000;
        const int oldLength = documentLength();
        update(makeLines(first, 5000));
        settle();
        SCOPED_TRACE(poll);
        EXPECT_TRUE(changeLog.onlyAppended(oldLength));
        EXPECT_EQ(bar()->value(), 100);
        EXPECT_EQ(coordinator().renderedIDs().size(), 5000 + poll * 1000);
        EXPECT_FALSE(following);
    }
    first += 1000;
    const int oldLength = documentLength();
    update(makeLines(first, 5000));
    settle();
    EXPECT_TRUE(changeLog.droppedFromTopAndAppended(oldLength));
    EXPECT_EQ(coordinator().renderedIDs(), idsOf(makeLines(first, 5000)));
    EXPECT_EQ(bar()->value(), 100);
    EXPECT_FALSE(following);
}

TEST_F(TextViewTest, ReplacedListWhileScrolledUpKeepsTheOffset)
{
    build(makeLines(0, 3000));
    scrollUpByUser(1200);
    ASSERT_FALSE(following);
    update(makeLines(10000, 3000));
    settle();
    EXPECT_TRUE(changeLog.redrew());
    EXPECT_EQ(coordinator().renderedIDs(), idsOf(makeLines(10000, 3000)));
    EXPECT_EQ(bar()->value(), 1200);
    EXPECT_FALSE(following);
    EXPECT_EQ(coordinator().lastFilterSignature(), u"server|10|"_s);

    // A shorter list clamps the offset to the new end.
    update(makeLines(20000, 100));
    settle();
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_FALSE(following);
}

TEST_F(TextViewTest, ReplacedListWhileFollowingJumpsToTheEnd)
{
    build(makeLines(0, 3000));
    // The same break in the ids as for a scrolled-up reader, but with following on the view goes
    // to the new end instead of keeping an offset.
    update(makeLines(10000, 200));
    EXPECT_TRUE(changeLog.redrew());
    EXPECT_TRUE(atEnd());
    settle();
    EXPECT_TRUE(following);
}

TEST_F(TextViewTest, SelectionSurvivesAppends)
{
    build(makeLines(0, 5000));
    QTextCursor cursor(edit()->document()->findBlockByNumber(4990));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit()->setTextCursor(cursor);
    const int start = edit()->textCursor().selectionStart();
    const int end = edit()->textCursor().selectionEnd();
    ASSERT_GT(end, start);

    // Old lines dropped while following: appended, but no redraw.
    update(makeLines(100, 5000));
    EXPECT_FALSE(changeLog.redrew());
    // 5000 old lines plus 100 new ones. The 100 lines that left the list stay in the text while
    // something is selected, since removing them would shift the selection's positions.
    EXPECT_EQ(coordinator().renderedIDs().size(), 5100);
    EXPECT_EQ(edit()->textCursor().selectionStart(), start);
    EXPECT_EQ(edit()->textCursor().selectionEnd(), end);

    // A list that no longer overlaps leaves the text alone.
    update(makeLines(90000, 10));
    EXPECT_TRUE(changeLog.changes.isEmpty());
    EXPECT_EQ(edit()->textCursor().selectionEnd(), end);

    // Let go of the selection: the next update redraws.
    cursor = edit()->textCursor();
    cursor.clearSelection();
    edit()->setTextCursor(cursor);
    // The text still holds the old lines, which share nothing with this list. Without a selection
    // to protect, the redraw put off above now takes place.
    update(makeLines(90000, 20));
    EXPECT_TRUE(changeLog.redrew());
    EXPECT_EQ(coordinator().renderedIDs(), idsOf(makeLines(90000, 20)));
}

TEST_F(TextViewTest, FilterChangeAndJumpRequestRedrawAtTheEnd)
{
    build(makeLines(0, 3000));
    scrollUpByUser(0);
    ASSERT_FALSE(following);

    // The shorter list is a plain prefix of what is shown and could be handled without a jump. The
    // changed signature alone forces the redraw and turns following on again.
    description.filterSignature = u"server|40|"_s;
    update(makeLines(0, 2000));
    EXPECT_TRUE(changeLog.redrew());
    EXPECT_TRUE(atEnd());
    settle();
    EXPECT_TRUE(following);

    scrollUpByUser(0);
    ASSERT_FALSE(following);
    // The view compares the number with the last one it handled, so a jump needs a new value. The
    // lines are unchanged here, which shows that the request alone causes the redraw.
    description.jumpRequest = 1;
    update(makeLines(0, 2000));
    EXPECT_TRUE(changeLog.redrew());
    EXPECT_TRUE(atEnd());
    settle();
    EXPECT_TRUE(following);
    EXPECT_EQ(coordinator().lastJumpRequest(), 1);

    // The same request again is an ordinary update.
    update(makeLines(0, 2000));
    EXPECT_TRUE(changeLog.changes.isEmpty());
}

TEST_F(TextViewTest, FollowingResumesOnlyAfterTheUsersOwnScrolling)
{
    build(makeLines(0, 3000));
    scrollUpByUser(0);
    ASSERT_FALSE(following);

    // A programmatic move to the end is not the user's.
    bar()->setValue(bar()->maximum());
    settle();
    EXPECT_FALSE(following);

    // The bar already stands at its maximum, and setting a value it already has emits no
    // valueChanged. Going to 0 first makes the next move a real one.
    bar()->setValue(0);
    touchWithWheel();
    bar()->setValue(bar()->maximum());
    settle();
    EXPECT_TRUE(following);

    // One line short of the end is within 24 points; several are not.
    bar()->setValue(bar()->maximum() - 1);
    settle();
    EXPECT_TRUE(following);
    bar()->setValue(bar()->maximum() - 5);
    settle();
    EXPECT_FALSE(following);

    // Input older than 0.6 seconds no longer counts.
    touchWithWheel();
    clock.advance(std::chrono::milliseconds(700));
    bar()->setValue(bar()->maximum());
    settle();
    EXPECT_FALSE(following);
}

TEST_F(TextViewTest, InputInAnotherWindowDoesNotCount)
{
    build(makeLines(0, 3000));
    scrollUpByUser(0);
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The key press is real input, but it goes to another top-level window, so the move to the end
    // that follows must still count as the program's own.
    QTest::keyClick(&other, Qt::Key_A);
    bar()->setValue(bar()->maximum());
    settle();
    EXPECT_FALSE(following);

    // Shift alone neither types nor scrolls, so only its arrival in this window can make the later
    // move count as the user's.
    QTest::keyClick(edit()->viewport(), Qt::Key_Shift);
    bar()->setValue(0);
    bar()->setValue(bar()->maximum());
    settle();
    EXPECT_TRUE(following);
}

TEST_F(TextViewTest, ShrinkingTheWindowAwayFromTheEndStopsFollowing)
{
    build(makeLines(0, 300));
    ASSERT_TRUE(following);
    // Narrower lines wrap, so the end moves far below the visible area.
    view->resize(120, 400);
    settle();
    EXPECT_FALSE(following);
}

TEST_F(TextViewTest, FindShortcutSearchesTheText)
{
    build(makeLines(0, 50));
    // Qt matches shortcuts only in the active window, so without this the find key sequence could
    // go unnoticed.
    view->activateWindow();
    edit()->setFocus();
    QTest::keySequence(edit(), QKeySequence::Find);
    ASSERT_TRUE(view->findField()->isVisible());
    QTest::keyClicks(view->findField(), u"line 17"_s);
    QTest::keyClick(view->findField(), Qt::Key_Return);
    EXPECT_EQ(edit()->textCursor().selectedText(), u"line 17"_s);
}

TEST_F(TextViewTest, KeyboardMovesAwayFromTheEndPauseFollowing)
{
    struct Case {
        const char* name;
        QKeyCombination keys;
    };
    const Case cases[] = {
        {"Ctrl+Home", Qt::ControlModifier | Qt::Key_Home},
        {"Page Up", QKeyCombination(Qt::Key_PageUp)},
        {"Up arrow", QKeyCombination(Qt::Key_Up)},
        {"Home", QKeyCombination(Qt::Key_Home)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets a fresh view at the end of its text, so one key's scroll position cannot
        // affect the next.
        build(makeLines(0, 3000));
        view->activateWindow();
        edit()->setFocus();
        ASSERT_TRUE(following);
        QTest::keyClick(edit(), c.keys.key(), c.keys.keyboardModifiers());
        settle();
        EXPECT_FALSE(following);
        // New lines then leave the reader where the keys took them.
        const int offset = bar()->value();
        update(makeLines(0, 3100));
        settle();
        EXPECT_FALSE(following);
        EXPECT_EQ(bar()->value(), offset);
        // The flag belongs to the fixture and outlives the view of this round, so it is put back
        // before the next one is built.
        following = true;
    }
}

// Back at the newest line by keys, the window follows again, as it does
// when the wheel brings the reader there.
TEST_F(TextViewTest, CtrlEndResumesFollowing)
{
    build(makeLines(0, 3000));
    view->activateWindow();
    edit()->setFocus();
    QTest::keyClick(edit(), Qt::Key_Home, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(following);
    QTest::keyClick(edit(), Qt::Key_End, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(following);
    // And stays with the new lines.
    update(makeLines(0, 3100));
    settle();
    EXPECT_TRUE(following);
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(TextViewTest, AFindMatchAboveTheEndPausesFollowing)
{
    build(makeLines(0, 3000));
    view->activateWindow();
    view->showFindBar();
    QTest::keyClicks(view->findField(), u"line 17 "_s.trimmed());
    QTest::keyClick(view->findField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(following);
    // New lines arriving after the search must neither pull the view back to the end nor drop the
    // selected match.
    update(makeLines(0, 3100));
    settle();
    EXPECT_FALSE(following);
    EXPECT_EQ(edit()->textCursor().selectedText(), u"line 17"_s);
}
