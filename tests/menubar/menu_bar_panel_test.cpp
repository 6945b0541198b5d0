// The removal alert.

#include "menubar/menu_bar_panel.h"
#include "menubar/panel_rules.h"
#include "menubar/removal_alert.h"
#include "test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace vandril::test {
namespace {

// The alert is checked first as a bare box and then through the call that shows it and reports the
// choice to a callback. The shown box is found as the application's active modal widget, is
// answered by a button, a key or a close, and hands a bool to the callback, true only for Remove.
// Tests that show several alerts wait for one to leave the screen before opening the next, since
// that lookup cannot tell them apart.
TEST(RemovalAlert, AsksWithRemoveFirst)
{
    const menubar::RemovalAlert alert = menubar::makeRemovalAlert();
    EXPECT_EQ(alert.box->text(), QStringLiteral("Remove Service?"));
    EXPECT_EQ(alert.box->informativeText(),
              QStringLiteral("This stops the Vandril server and removes its background service: it no longer "
                             "starts when you log in. Your data will not be deleted."));
    EXPECT_EQ(alert.box->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert.box->windowModality(), Qt::ApplicationModal);
    const QList<QAbstractButton*> buttons = alert.box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("Remove"));
    EXPECT_EQ(buttons.at(1)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(alert.box->defaultButton(), alert.remove);
    delete alert.box;
}

TEST(RemovalAlert, AnswersOnlyRemoveWithYes)
{
    // Each case is one way to leave the alert and the answer it must give; the ways that press no
    // button count as a refusal.
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> respond;
        bool answer;
    };
    const auto press = [](const QString& text) {
        return [text](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == text)
                    button->click();
        };
    };
    const Case cases[] = {
        {"Remove", press(QStringLiteral("Remove")), true},
        {"Cancel", press(QStringLiteral("Cancel")), false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"window closed", [](QMessageBox* box) { box->close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty until the callback runs, so an answer of false can be told from no answer at all.
        std::optional<bool> answer;
        menubar::showRemovalAlert(nullptr, [&](bool remove) { answer = remove; });
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        // The response is queued to run from the event loop during the wait below. With the box as
        // the timer's context, it is dropped if the box is destroyed first.
        QTimer::singleShot(0, box, [box, respond = c.respond] { respond(box); });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.answer);
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    }
}

// Asked from the panel's window, the alert stands over it: the desktop keeps
// it above that window and centred on it, and the keyboard is the alert's,
// so that Return answers it and nothing under it.
TEST(RemovalAlert, OpensOnTopOfTheWindowItWasAskedFromWithTheKeyboard)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vandril Companion"));
    window.setGeometry(120, 90, 420, 520);
    window.show();
    QWidget other;
    other.setGeometry(600, 300, 300, 200);
    other.show();
    other.activateWindow();
    // The alert must take the activation from another window, so the later check cannot pass on a
    // state that already held.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));

    struct Case {
        const char* name;
        QWidget* over;
    };
    const Case cases[] = {{"over the panel's window", &window}, {"from the tray's menu", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> answer;
        menubar::showRemovalAlert(c.over, [&](bool remove) { answer = remove; });
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->parentWidget(), c.over);
        ASSERT_TRUE(box->windowHandle());
        if (c.over) {
            EXPECT_EQ(box->windowHandle()->transientParent(), c.over->windowHandle());
            // The distance adds the x and y offsets, so centres one pixel apart in both directions
            // still pass.
            EXPECT_LE((box->frameGeometry().center() - c.over->frameGeometry().center()).manhattanLength(), 2);
        }
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == box; }));
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(*answer);
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        // Puts the second round on the same footing as the first, with another window active.
        other.activateWindow();
    }
}

} // namespace
} // namespace vandril::test
