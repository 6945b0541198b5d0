// The pop-up around the panel and the removal alert.

#include "menubar/menu_bar_panel.h"
#include "menubar/panel_rules.h"
#include "menubar/removal_alert.h"
#include "test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace vandril::test {
namespace {

TEST(MenuBarPanel, OpensNextToTheIconOrAtTheNearestCornerAlwaysOnScreen)
{
    // The numbers follow from a gap of 4 pixels. For the icon at x 600, QRect's centre is 611,
    // half the panel is 125, so x is 486 and y is 24 + 4 = 28. Pulled inside on the right, x is
    // 1280 - 250 = 1030, without a gap.
    const QRect screen(0, 0, 1280, 800);
    const QSize panel(250, 400);
    struct Case {
        const char* name;
        // Absent, empty or off this screen, the icon is ignored and the corner nearest the pointer
        // is used, 4 pixels from both edges.
        std::optional<QRect> icon;
        QPoint pointer;
        QPoint expected;
    };
    const Case cases[] = {
        {"top bar: under the icon, centred", QRect(600, 0, 24, 24), {}, {486, 28}},
        {"top right corner: pulled inside", QRect(1256, 0, 24, 24), {}, {1030, 28}},
        {"bottom bar: above the icon", QRect(600, 776, 24, 24), {}, {486, 372}},
        {"left bar: beside the icon", QRect(0, 300, 24, 24), {}, {28, 111}},
        {"right bar: beside the icon", QRect(1256, 300, 24, 24), {}, {1002, 111}},
        {"bottom right corner: above, pulled inside", QRect(1256, 780, 24, 20), {}, {1030, 376}},
        {"no position, pointer top right", std::nullopt, {1200, 10}, {1026, 4}},
        {"no position, pointer bottom left", std::nullopt, {5, 790}, {4, 396}},
        {"empty rectangle counts as none", QRect(), {1200, 790}, {1026, 396}},
        {"icon on another screen counts as none", QRect(3000, 0, 24, 24), {10, 10}, {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = menubar::panelPosition(c.icon, c.pointer, panel, screen);
        EXPECT_EQ(at, c.expected);
        // Holds the whole panel to the screen, whatever the expected point in the table says.
        EXPECT_TRUE(screen.contains(QRect(at, panel)));
    }
}

TEST(RemovalAlert, AsksWithRemoveFirst)
{
    const menubar::RemovalAlert alert = menubar::makeRemovalAlert();
    EXPECT_EQ(alert.box->text(), QStringLiteral("Remove Service?"));
    EXPECT_EQ(alert.box->informativeText(),
              QStringLiteral(
                  "This stops the Vandril server and removes it from Login Items. Your data will not be deleted."));
    EXPECT_EQ(alert.box->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert.box->windowModality(), Qt::ApplicationModal);
    const QList<QAbstractButton*> buttons = alert.box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("Remove"));
    EXPECT_EQ(buttons.at(1)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(alert.box->defaultButton(), alert.remove);
    // The box was never shown, so the test deletes it, after the last use of alert.remove.
    delete alert.box;
}

TEST(RemovalAlert, AnswersOnlyRemoveWithYes)
{
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> respond;
        bool answer;
    };
    // Finds the button by its visible label. If no label matches, nothing is clicked and the wait
    // for an answer fails.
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
        // Empty until the callback runs, which keeps "no answer yet" apart from "answered no".
        std::optional<bool> answer;
        menubar::showRemovalAlert([&](bool remove) { answer = remove; });
        // showRemovalAlert() returns while the box is still open, so it can be fetched here as the
        // active modal widget.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        // The response runs from the event loop, as a user's would, and is dropped if the box is
        // destroyed first.
        QTimer::singleShot(0, box, [box, respond = c.respond] { respond(box); });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.answer);
        // The old box must be gone before the next case, or that case would pick it up as its own.
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    }
}

} // namespace
} // namespace vandril::test
