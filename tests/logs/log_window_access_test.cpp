// The log window as a screen reader and a keyboard user meet it: the names,
// roles and states of its controls, and keys that leave the newest line
// pausing the window as the wheel does.

#include "logs/log_viewer_view.h"

#include "accessible_table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vandril;
using namespace vandril::logs;
using namespace vandril::test;
using namespace Qt::StringLiterals;

namespace {

// Each test calls build() itself, so it can choose how many lines the log holds. The view is
// declared last and so destroyed first, while the clock it was given by pointer and the home its
// path callback reads still exist.
class LogWindowAccess : public ::testing::Test {
protected:
    void build(int lines = 0)
    {
        QByteArray text;
        for (int i = 0; i < lines; ++i)
            text += R"({"level":30,"time":1714566896789,"msg":"line )" + QByteArray::number(i) + "\"}\n";
        home.write(u"data/logs/server.log"_s, text);
        // The callback ignores which source it is asked for, so all of them read the one file
        // written above.
        view = std::make_unique<LogViewerView>(
            [this](LogTailer::Source) { return home.file(u"data/logs/server.log"_s); }, LogViewerActions{}, &clock);
        view->resize(900, 560);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        if (lines > 0) {
            ASSERT_TRUE(waitUntil([&] { return edit()->toPlainText().contains(u"line %1"_s.arg(lines - 1)); }));
        }
    }
    [[nodiscard]] QPlainTextEdit* edit() const { return view->textView().textView(); }

    TempHome home;
    platform::SystemClock clock;
    std::unique_ptr<LogViewerView> view;
};

TEST_F(LogWindowAccess, EveryControlHasARoleANameAndItsState)
{
    build();
    // The two flags at the end of a row are false for everything but the source segments, which
    // are appended below with true and their own isChecked().
    QList<AccessibleExpectation> cases{
        {view->searchField(), QAccessible::EditableText, u"Filter"_s, false, false},
        {view->clearSearchButton(), QAccessible::Button, u"Clear Filter"_s, false, false},
        // A list box is named by its value; its label comes as a relation.
        {view->levelPicker(), QAccessible::ComboBox, u"All levels"_s, false, false},
        {edit(), QAccessible::EditableText, u"Log"_s, false, false},
        {view->textView().findField(), QAccessible::EditableText, u"Find"_s, false, false},
        {view->sourcePicker()->button(0)->parentWidget(), QAccessible::Grouping, u"Source"_s, false, false},
    };
    const QString sources[] = {u"Server"_s, u"Std Out"_s, u"Std Error"_s};
    // Segments are paired with their names by position, so this pins their order as well. The
    // checked flag is taken from the button itself; that Server is the checked one is settled
    // separately below.
    for (qsizetype i = 0; i < 3; ++i) {
        QAbstractButton* segment = view->sourcePicker()->buttons().at(i);
        cases.append({segment, QAccessible::RadioButton, sources[i], true, segment->isChecked()});
    }
    expectAccessible(cases);
    EXPECT_EQ(view->sourcePicker()->checkedButton()->text(), u"Server"_s);
    // The level's label is its buddy: a screen reader hears which label
    // names the list.
    const auto labels = QAccessible::queryAccessibleInterface(view->levelPicker())->relations(QAccessible::Label);
    // An ASSERT, because constFirst() needs a list that is not empty.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.constFirst().first->text(QAccessible::Name), u"Level"_s);
}

TEST_F(LogWindowAccess, TheServersStateIsAStatusLineThatFollowsTheState)
{
    build();
    // Two states in one window: the second pass shows that a later status replaces the accessible
    // name, not just that the first one sets it.
    for (const QString& status : {u"Running on port 8080"_s, u"Stopped"_s}) {
        view->setServerStatus(status);
        QLabel* line = view->fileBar()->serverStatusLabel();
        EXPECT_TRUE(line->isVisibleTo(view.get()));
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(line);
        ASSERT_NE(interface, nullptr);
        EXPECT_EQ(interface->role(), QAccessible::StatusBar);
        EXPECT_EQ(interface->text(QAccessible::Name), status);
    }
}

TEST_F(LogWindowAccess, CtrlHomeAndPageUpPauseFollowingAndBringBackJumpToNewest)
{
    // 400 lines cannot fit in a window 560 pixels high, so either key has somewhere to scroll to.
    for (const QKeyCombination keys : {Qt::ControlModifier | Qt::Key_Home, QKeyCombination(Qt::Key_PageUp)}) {
        SCOPED_TRACE(qPrintable(QKeySequence(keys).toString()));
        build(400);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // The key is sent only after the text has stopped changing and the view follows. Otherwise
        // the pause waited for below could not be put down to the key.
        ASSERT_TRUE(waitUntil([&] { return !view->textView().coordinator().isMutating(); }));
        ASSERT_TRUE(view->isFollowing());
        edit()->setFocus();
        QTest::keyClick(edit(), keys.key(), keys.keyboardModifiers());
        ASSERT_TRUE(waitUntil([&] { return !view->isFollowing(); }));
        ASSERT_TRUE(waitUntil([&] { return view->jumpButton()->isVisibleTo(view.get()); }));
        EXPECT_EQ(view->followLabel()->text(), u"Paused"_s);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(view->followLabel())->role(), QAccessible::StatusBar);

        view->jumpButton()->click();
        ASSERT_TRUE(waitUntil([&] { return view->isFollowing(); }));
        EXPECT_EQ(view->followLabel()->text(), u"Live"_s);
        // The view goes before the next pass, whose build() writes the log file again; a view kept
        // until then would still be open on it.
        view.reset();
    }
}

} // namespace
