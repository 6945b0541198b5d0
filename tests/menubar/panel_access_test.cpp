// The panel as a screen reader and a keyboard user meet it: roles, names and
// states of its controls, the window it opens in, and rows taken with Return
// or Space. (The events themselves reach only a running accessibility
// bridge, which the offscreen platform has not: the end-to-end test hears
// them.)

#include "accessible_table.h"
#include "menu_bar_fixture.h"
#include "menubar/menu_bar_panel.h"
#include "menubar/panel_widgets.h"
#include "menubar/panel_window.h"
#include "menubar/removal_alert.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <functional>

namespace vandril::test {
namespace {

QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(object);
    EXPECT_TRUE(interface);
    return interface;
}

class PanelAccess : public MenuBarFixture {};

TEST_F(PanelAccess, EveryControlHasARoleANameAndItsState)
{
    build(true);
    actions.startAtLogin->setChecked(true);
    const QString status = label("statusText")->text();
    ASSERT_FALSE(status.isEmpty());
    expectAccessible({
        {view->findChild<QAbstractButton*>(QStringLiteral("Open Vandril")), QAccessible::Button,
         QStringLiteral("Open Vandril"), false, false},
        {view->findChild<menubar::Switch*>(QStringLiteral("openAtLaunch")), QAccessible::CheckBox,
         QStringLiteral("At launch"), true, false},
        {view->findChild<menubar::Switch*>(QStringLiteral("startAtLogin")), QAccessible::CheckBox,
         QStringLiteral("Start at Login"), true, true},
        {row(kWebRow), QAccessible::Button, kWebRow, false, false},
        {row(kStart), QAccessible::Button, kStart, false, false},
        {row(kUninstall), QAccessible::Button, kUninstall, false, false},
        {row(kQuit), QAccessible::Button, kQuit, false, false},
        {portField(), QAccessible::EditableText, QStringLiteral("HTTP Port"), false, false},
        {label("statusText"), QAccessible::StatusBar, status, false, false},
        {view->findChild<QWidget*>(QStringLiteral("statusDot")), QAccessible::Graphic, status, false, false},
    });
}

// Whatever a screen reader meets in the open panel says something: the
// symbols beside the rows' words, the dividers and the app's mark beside its
// name are not in the tree at all, and a row is one thing, named by its words.
TEST_F(PanelAccess, NothingShownIsUnnamed)
{
    build(true);
    QStringList unnamed;
    std::function<void(QAccessibleInterface*, const QString&)> visit = [&](QAccessibleInterface* node,
                                                                           const QString& path) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            ASSERT_TRUE(child) << qPrintable(path) << " child " << i;
            ASSERT_EQ(node->indexOfChild(child), i) << qPrintable(path);
            const QString where = path + QLatin1Char('/')
                + QString::fromLatin1(child->object()->metaObject()->className()) + QLatin1Char('(')
                + child->object()->objectName() + QLatin1Char(')');
            if (!child->state().invisible && child->childCount() == 0 && child->text(QAccessible::Name).isEmpty())
                unnamed.append(where);
            visit(child, where);
        }
    };
    visit(accessible(view.get()), QStringLiteral("view"));
    EXPECT_TRUE(unnamed.isEmpty()) << qPrintable(unnamed.join(QStringLiteral("\n")));
    for (const menubar::ActionRow* row : view->findChildren<menubar::ActionRow*>()) {
        SCOPED_TRACE(qPrintable(row->label()));
        EXPECT_EQ(accessible(const_cast<menubar::ActionRow*>(row))->childCount(), 0);
    }
}

TEST_F(PanelAccess, ASwitchIsCheckedOnlyOnceItsOwnerSetsIt)
{
    build(true);
    auto* toggle = view->findChild<menubar::Switch*>(QStringLiteral("startAtLogin"));
    // An owner that does not take the wish: the switch stays as it was.
    actions.startAtLogin->setCheckable(false);
    toggle->click();
    EXPECT_EQ(triggered.value(QStringLiteral("startAtLogin")), 1);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(accessible(toggle)->state().checked);
    // The owner's new value moves it, and a screen reader hears of it.
    actions.startAtLogin->setCheckable(true);
    actions.startAtLogin->setChecked(true);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(accessible(toggle)->state().checked);
}

TEST_F(PanelAccess, TheServiceStateIsAStatusLineThatFollowsTheState)
{
    build();
    service::ServiceState state = controller->state();
    state.installed = true;
    state.running = !state.running;
    view->showState(state);
    QLabel* status = label("statusText");
    EXPECT_EQ(accessible(status)->role(), QAccessible::StatusBar);
    EXPECT_EQ(accessible(status)->text(QAccessible::Name), menubar::statusLine(state).text);
    EXPECT_EQ(accessible(view->findChild<QWidget*>(QStringLiteral("statusDot")))->text(QAccessible::Name),
              menubar::statusLine(state).text);
}

TEST_F(PanelAccess, ReturnAndSpaceTakeARow)
{
    struct Case {
        QString row;
        Qt::Key key;
        const char* action;
    };
    const Case cases[] = {
        {kWebRow, Qt::Key_Return, "openInBrowser"},
        {kWebRow, Qt::Key_Space, "openInBrowser"},
        {kUpdates, Qt::Key_Enter, "checkForUpdates"},
        {kQuit, Qt::Key_Return, "quit"},
        {QStringLiteral("Open Vandril"), Qt::Key_Return, "openAppWindow"},
    };
    build(true);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.row + QStringLiteral(" ") + QKeySequence(c.key).toString()));
        triggered.clear();
        QWidget* target = c.row == QStringLiteral("Open Vandril")
            ? view->findChild<QAbstractButton*>(QStringLiteral("Open Vandril"))
            : static_cast<QWidget*>(row(c.row));
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, c.key);
        EXPECT_EQ(triggered.value(QString::fromUtf8(c.action)), 1);
    }
}

// The field and the switches leave the arrows to the panel: Down and Up go
// on through the list from them, as from a row.
TEST_F(PanelAccess, DownAndUpStepThroughTheControlsAsInAMenu)
{
    build();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* login = view->findChild<menubar::Switch*>(QStringLiteral("startAtLogin"));
    struct Case {
        const char* name;
        QWidget* from;
        Qt::Key key;
        QWidget* to;
    };
    const Case cases[] = {
        {"Down from the browser row", row(kWebRow), Qt::Key_Down, portField()},
        {"Down from the port field", portField(), Qt::Key_Down, row(kStart)},
        {"Up from the port field", portField(), Qt::Key_Up, row(kWebRow)},
        {"Down from the login switch", login, Qt::Key_Down, row(kUpdates)},
        {"Up from the login switch", login, Qt::Key_Up, row(kUninstall)},
        {"Up from the updates row", row(kUpdates), Qt::Key_Up, login},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.from->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.from->hasFocus());
        QTest::keyClick(c.from, c.key);
        EXPECT_TRUE(c.to->hasFocus()) << (QApplication::focusWidget()
                                              ? qPrintable(QApplication::focusWidget()->accessibleName())
                                              : "nothing");
    }
}

TEST_F(PanelAccess, FocusedControlsShowTheStylesFocusIndicator)
{
    build(true);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QWidget* controls[] = {row(kWebRow), view->findChild<menubar::Switch*>(QStringLiteral("startAtLogin")),
                           view->findChild<QAbstractButton*>(QStringLiteral("Open Vandril"))};
    for (QWidget* control : controls) {
        SCOPED_TRACE(qPrintable(control->accessibleName()));
        view->setFocus();
        const QImage before = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_NE(control->grab().toImage(), before);
    }
}

TEST_F(PanelAccess, TheOpenPanelIsAWindowOfTheApplicationWithTheFocusOnItsFirstControl)
{
    build(true);
    menubar::MenuBarPanel panel(view.get(), clock);
    // Shown by the fixture as a window of its own, then taken in.
    view->show();
    panel.showAt([](QSize) { return QPoint(10, 10); });
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    auto* first = view->findChild<QAbstractButton*>(QStringLiteral("Open Vandril"));
    ASSERT_TRUE(waitUntil([&] { return first->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
        << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "");

    QAccessibleInterface* window = accessible(&panel);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Vandril Companion"));
    QAccessibleInterface* application = accessible(qApp);
    bool listed = false;
    for (int i = 0; i < application->childCount(); ++i)
        listed = listed || application->child(i)->object() == &panel;
    EXPECT_TRUE(listed);
    panel.close();
    // The view goes with the fixture, not with this panel.
    view->setParent(nullptr);
}

// Where only the toolkit would draw a title bar, the panel's window draws
// its own border and close button; screen readers still find a window named
// as before.
TEST_F(PanelAccess, ThePanelsWindowWithItsOwnFrameIsStillANamedWindowWithAClose)
{
    for (const menubar::PanelFrame frame : {menubar::PanelFrame::Desktop, menubar::PanelFrame::Own}) {
        const bool own = frame == menubar::PanelFrame::Own;
        SCOPED_TRACE(own ? "own frame" : "the desktop's title bar");
        build(true);
        menubar::PanelWindow window(frame);
        window.adopt(view.get());
        int closed = 0;
        QObject::connect(&window, &menubar::PanelWindow::closedByUser, &window, [&] { ++closed; });
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(bool(window.windowFlags() & Qt::FramelessWindowHint), own);
        QAccessibleInterface* frameAccess = accessible(&window);
        EXPECT_EQ(frameAccess->role(), QAccessible::Window);
        EXPECT_EQ(frameAccess->text(QAccessible::Name), QStringLiteral("Vandril Companion"));
        auto* close = window.findChild<QAbstractButton*>(QStringLiteral("closePanel"));
        ASSERT_EQ(close != nullptr, own);
        if (own) {
            EXPECT_EQ(accessible(close)->text(QAccessible::Name), QStringLiteral("Close"));
            // In the top-right corner, over the panel and inside the window.
            EXPECT_TRUE(close->isVisible());
            EXPECT_TRUE(window.rect().contains(close->geometry()));
            EXPECT_GT(close->geometry().left(), window.width() / 2);
            EXPECT_LT(close->geometry().top(), 20);
            EXPECT_EQ(window.size(), view->size() + QSize(2, 2));
            close->click();
            EXPECT_EQ(closed, 1);
            EXPECT_FALSE(window.isVisible());
        } else {
            EXPECT_EQ(window.size(), view->size());
            window.close();
        }
        // The view goes with the fixture, not with this window.
        view->setParent(nullptr);
    }
}

TEST(RemovalAlertAccess, TheAlertIsNamedByItsQuestion)
{
    const menubar::RemovalAlert alert = menubar::makeRemovalAlert();
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(alert.box);
    ASSERT_TRUE(interface);
    EXPECT_EQ(interface->text(QAccessible::Name), QStringLiteral("Remove Service?"));
    EXPECT_EQ(interface->text(QAccessible::Description), alert.box->informativeText());
    delete alert.box;
}

} // namespace
} // namespace vandril::test
