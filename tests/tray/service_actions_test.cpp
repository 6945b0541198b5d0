// The application's one set of actions: the rule each follows, and the
// panel and the tray's menu showing them over the real service controller.

#include "../menubar/menu_bar_fixture.h"
#include "menubar/panel_rules.h"
#include "menubar/panel_style.h"
#include "pseudo_translation.h"
#include "tray/service_actions.h"

#include <QMenu>
#include <QTest>

namespace vandril::test {
namespace {

using app::ActionLook;
using app::ServiceAction;
using menubar::StatusColour;

// Checks actionLook() as a pure rule, with no panel, menu or controller: it takes an action and a
// state and returns how the action looks. Across the six states, Start needs installed and not
// running, Stop needs installed and running, and Set Up needs not installed. Working leaves those
// three in place but makes them inactive. Uninstall follows installed alone, so it stays active
// during a start or stop.
TEST(ActionRules, EachActionFollowsTheState)
{
    // The flags here run installed, running, working. StateCase below lists working before
    // running, so rows can't be copied from one table to the other unchanged.
    struct Case {
        const char* name;
        bool installed;
        bool running;
        bool working;
        bool startAtLogin;
        ActionLook start;
        ActionLook stop;
        ActionLook setUp;
        ActionLook uninstall;
        ActionLook login;
    };
    // The three values are visible, enabled and ticked, in that order.
    const ActionLook shown{true, true, false};
    // Hidden and inactive are separate answers: Start is hidden but still enabled when nothing is
    // installed and no work runs, and becomes hiddenInactive once an installation begins. The
    // comparison covers the whole look, so the enabled flag of a hidden action counts too.
    const ActionLook hidden{false, true, false};
    const ActionLook shownInactive{true, false, false};
    const ActionLook hiddenInactive{false, false, false};
    // The tick copies startAtLogin and nothing else, so "not installed" expects ticked while
    // "stopped" expects plain shown.
    const ActionLook ticked{true, true, true};
    const Case cases[] = {
        {"not installed", false, false, false, true, hidden, hidden, shown, hidden, ticked},
        {"installing", false, false, true, true, hiddenInactive, hiddenInactive, shownInactive, hidden, ticked},
        {"stopped", true, false, false, false, shown, hidden, hidden, shown, shown},
        {"starting", true, false, true, true, shownInactive, hiddenInactive, hiddenInactive, shown, ticked},
        {"running", true, true, false, true, hidden, shown, hidden, shown, ticked},
        {"stopping", true, true, true, false, hiddenInactive, shownInactive, hiddenInactive, shown, shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service::ServiceState state;
        state.installed = c.installed;
        state.running = c.running;
        state.working = c.working;
        state.startAtLogin = c.startAtLogin;
        EXPECT_EQ(actionLook(ServiceAction::startService, state), c.start);
        EXPECT_EQ(actionLook(ServiceAction::stopService, state), c.stop);
        EXPECT_EQ(actionLook(ServiceAction::setUpService, state), c.setUp);
        EXPECT_EQ(actionLook(ServiceAction::uninstallService, state), c.uninstall);
        EXPECT_EQ(actionLook(ServiceAction::startAtLogin, state), c.login);
        // Whatever the state, these are always there to click.
        for (const ServiceAction always : {ServiceAction::openInBrowser, ServiceAction::viewLogs,
                                           ServiceAction::checkForUpdates, ServiceAction::quit})
            EXPECT_EQ(actionLook(always, state), shown);
    }
}

// The panel with the application's actions, as the tray shows it.
class ActionsFixture : public MenuBarFixture {
protected:
    // Builds the actions over the fixture's controller, with each way out of the application
    // replaced by a counter or a list. The lambdas capture this, so they write to the members of
    // the running test.
    menubar::PanelActions makeActions(bool) override
    {
        app::ActionEnvironment env;
        env.serverURL = [] { return QUrl(QStringLiteral("http://127.0.0.1:8181")); };
        env.openURL = [this](const QUrl& url) { opened.append(url); };
        // Without a viewer the callback stays empty. A test that wants View Logs has to set
        // withLogViewer before build(), because the environment is filled in here.
        if (withLogViewer)
            env.showLogViewer = [this] { ++logViewers; };
        env.checkForUpdates = [this] { ++updateChecks; };
        env.quit = [this] { ++quits; };
        // The answer is given inside the call, with no dialog and no event loop. A test must
        // therefore set removeAnswer before it clicks Uninstall, and can check confirmations
        // straight after the click.
        env.confirmRemoval = [this](std::function<void(bool)> done) {
            ++confirmations;
            done(removeAnswer);
        };
        serviceActions = std::make_unique<app::ServiceActions>(*controller, env);
        return serviceActions->panelActions();
    }
    // Lets the base fixture drop the actions at a moment it chooses, instead of when this class's
    // own members are destroyed.
    void releaseActions() override { serviceActions.reset(); }

    std::unique_ptr<app::ServiceActions> serviceActions;
    QList<QUrl> opened;
    int logViewers = 0;
    int updateChecks = 0;
    int quits = 0;
    int confirmations = 0;
    bool removeAnswer = false;
};

class PanelWithActions : public ActionsFixture {};

// The body the panel shows: the rows for an installed service, the installing message, or the
// invitation to set it up.
enum class Form { Installed, Installing, NotInstalled };

// The first three fields are the state to bring about, the others what the panel must show for it.
// The rows are compared as a list, so their order matters as well.
struct StateCase {
    bool installed;
    bool working;
    bool running;
    QString status;
    StatusColour colour;
    Form form;
    QStringList rows;
};
// All eight combinations of the three flags. Not installed outranks running, so a loaded job
// without an agent still reads "Not installed", and working outranks running in the status text.
// While installing, the set-up row is absent from the panel, although the action rule calls it
// visible and inactive: the message takes its place.
const StateCase kStateCases[] = {
    {false, true, false, QStringLiteral("Installing\u2026"), StatusColour::Orange, Form::Installing,
     {kWebRow, kUpdates, kQuit}},
    {false, true, true, QStringLiteral("Installing\u2026"), StatusColour::Orange, Form::Installing,
     {kWebRow, kUpdates, kQuit}},
    {false, false, false, QStringLiteral("Not installed"), StatusColour::Orange, Form::NotInstalled,
     {kWebRow, kSetUp, kUpdates, kQuit}},
    {false, false, true, QStringLiteral("Not installed"), StatusColour::Orange, Form::NotInstalled,
     {kWebRow, kSetUp, kUpdates, kQuit}},
    {true, true, false, QStringLiteral("Working..."), StatusColour::Orange, Form::Installed,
     {kWebRow, kStart, kUninstall, kUpdates, kQuit}},
    {true, true, true, QStringLiteral("Working..."), StatusColour::Orange, Form::Installed,
     {kWebRow, kStop, kUninstall, kUpdates, kQuit}},
    {true, false, false, QStringLiteral("Stopped"), StatusColour::Grey, Form::Installed,
     {kWebRow, kStart, kUninstall, kUpdates, kQuit}},
    {true, false, true, QStringLiteral("Running on port 8181"), StatusColour::Green, Form::Installed,
     {kWebRow, kStop, kUninstall, kUpdates, kQuit}},
};

class PanelStates : public ActionsFixture, public testing::WithParamInterface<StateCase> {};

// Brings the real controller into each state through the agent file and the fake launchctl, then
// compares the status line, the rows and the styling with the table.
TEST_P(PanelStates, StatusAndServiceSectionFollowTheControllerState)
{
    const StateCase& c = GetParam();
    // The agent file is what makes the service count as installed, so it has to exist before
    // build().
    if (c.installed)
        writeAgentWithPort(QStringLiteral("8181"));
    build();
    if (c.running) {
        launchctl.loaded = true;
        launchctl.running = true;
        ASSERT_TRUE(runTask(controller->refreshStatus()));
    }
    if (c.working) {
        // Caught at its first pause, with the work under way.
        launchctl.processStarts = c.running;
        holdAtFirstPause();
        // The task object ends with this block, but the held operation remains under way, which
        // the check of working below relies on.
        [[maybe_unused]] auto task = controller->start();
    }
    // These check the set-up itself. They stop the test, since a comparison of the panel with the
    // wrong state would say nothing.
    ASSERT_EQ(controller->state().installed, c.installed);
    ASSERT_EQ(controller->state().working, c.working);
    ASSERT_EQ(controller->state().running, c.running);

    EXPECT_EQ(label("statusText")->text(), c.status);
    EXPECT_EQ(view->findChild<menubar::StatusDot*>()->colour(), menubar::style::statusColour(c.colour, view.get()));
    EXPECT_EQ(visibleRows(), c.rows);
    EXPECT_EQ(shows(QStringLiteral("Installing service\u2026")), c.form == Form::Installing);
    EXPECT_EQ(shows(QStringLiteral("Service not installed")), c.form == Form::NotInstalled);
    if (c.form == Form::Installed) {
        // Start and Stop share one place, and the running flag picks which is looked up. With
        // running and working both set, the Stop row carries the loading mark even though the
        // operation held here is a start.
        menubar::ActionRow* startStop = row(c.running ? kStop : kStart);
        EXPECT_EQ(startStop->iconName(), c.running ? QStringLiteral("stop.circle") : QStringLiteral("play.circle"));
        EXPECT_EQ(startStop->isLoading(), c.working);
        EXPECT_DOUBLE_EQ(startStop->opacity(), c.working ? 0.45 : 1.0);
        EXPECT_TRUE(row(kUninstall)->isDestructive());
        EXPECT_EQ(row(kUninstall)->labelColour(), menubar::style::colour(menubar::style::Tone::Red, view.get()));
    }
    if (c.form == Form::NotInstalled) {
        EXPECT_TRUE(row(kSetUp)->isAccent());
        EXPECT_EQ(row(kSetUp)->labelColour(), menubar::style::colour(menubar::style::Tone::Accent, view.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(InstalledWorkingRunning, PanelStates, testing::ValuesIn(kStateCases));


// A click only queues its operation. The checks right after it must come before anything runs the
// event loop, and waitUntil() then lets the operation proceed.
TEST_F(PanelWithActions, ClicksReturnAtOnceAndTheOperationFollows)
{
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    row(kStart)->click();
    EXPECT_TRUE(launchctl.calls.isEmpty()) << "the click returned before the operation began";
    EXPECT_FALSE(controller->state().working);
    // Both conditions are needed: working is still false just after the click, so waiting for that
    // alone would succeed before anything had begun.
    ASSERT_TRUE(waitUntil([&] { return controller->state().running && !controller->state().working; }));
    EXPECT_EQ(label("statusText")->text(), QStringLiteral("Running on port 8080"));
    EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kStop, kUninstall, kUpdates, kQuit}));

    row(kStop)->click();
    ASSERT_TRUE(waitUntil([&] { return !controller->state().running && !controller->state().working; }));
    EXPECT_EQ(label("statusText")->text(), QStringLiteral("Stopped"));
}

// Return in the port field follows the same path as a row: the agent file keeps 8080 until the
// event loop runs, then changes to 9191.
TEST_F(PanelWithActions, APortTypedInThePanelIsAnActionLikeAClick)
{
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    portField()->setText(QStringLiteral("9191"));
    QTest::keyClick(portField(), Qt::Key_Return);
    EXPECT_EQ(agentPort(), QStringLiteral("8080")) << "Return came back before the change began";
    EXPECT_FALSE(controller->state().working);
    ASSERT_TRUE(waitUntil([&] { return agentPort() == QStringLiteral("9191") && !controller->state().working; }));
    EXPECT_EQ(view->draftPort(), QStringLiteral("9191"));
}

TEST_F(PanelWithActions, InactiveRowIgnoresClicks)
{
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    // The fake process must not come up, so that running stays false and the Start row remains the
    // one on show.
    launchctl.processStarts = false;
    holdAtFirstPause();
    [[maybe_unused]] auto task = controller->start();
    ASSERT_TRUE(controller->state().working);
    // Counted after the start was held, so the calls that operation has already made are not
    // blamed on the clicks.
    const int calls = launchctl.calls.size();
    // Tries both ways in, a real mouse event and a direct click() call.
    QTest::mouseClick(row(kStart), Qt::LeftButton);
    row(kStart)->click();
    // A started click would be queued; run the queue, the operation stays held.
    QCoreApplication::processEvents();
    EXPECT_EQ(launchctl.calls.size(), calls);
}

class Removal : public ActionsFixture, public testing::WithParamInterface<bool> {};

// Runs once with the removal confirmed and once with it refused. Either way the question is asked
// exactly once.
TEST_P(Removal, NeedsTheConfirmation)
{
    const bool confirmed = GetParam();
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    removeAnswer = confirmed;
    row(kUninstall)->click();
    EXPECT_EQ(confirmations, 1);
    if (confirmed) {
        ASSERT_TRUE(waitUntil([&] { return !controller->state().installed; }));
        EXPECT_FALSE(QFile::exists(agentPath()));
        EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kSetUp, kUpdates, kQuit}));
    } else {
        // A refusal has nothing to wait for, so time is allowed to pass: a removal queued by
        // mistake would get its chance to show up in the checks below.
        letTimePass();
        EXPECT_TRUE(controller->state().installed);
        EXPECT_TRUE(QFile::exists(agentPath()));
        EXPECT_TRUE(launchctl.calls.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(RemoveOrCancel, Removal, testing::Bool());


TEST_F(PanelWithActions, StartAtLoginSwitchAsksAndFollowsTheController)
{
    writeAgent({{QStringLiteral("Label"), QStringLiteral("com.vandril.app")}, {QStringLiteral("RunAtLoad"), true}});
    build();
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    auto* toggle = view->findChild<menubar::Switch*>(QStringLiteral("startAtLogin"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isOn());

    toggle->click();
    // The click is a request. The switch moves when the controller's state changes, so it still
    // shows the old value here.
    EXPECT_TRUE(toggle->isOn()) << "the switch waits for the controller";
    ASSERT_TRUE(waitUntil([&] { return !controller->state().startAtLogin; }));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(readAgent().value(QStringLiteral("RunAtLoad")), QVariant(false));

    // A change from elsewhere moves it too, once the watch has reported the
    // edit and the status is refreshed.
    writeAgent({{QStringLiteral("Label"), QStringLiteral("com.vandril.app")}, {QStringLiteral("RunAtLoad"), true}});
    ASSERT_TRUE(watcher.current);
    watcher.current->fire(platform::FileEvent::Write);
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(toggle->isOn());
}

TEST_F(PanelWithActions, UnderATranslationEveryEntryOfTheMenuIsTranslated)
{
    // Created before build(), so that the texts made there already meet the translation.
    const PseudoTranslation pseudo;
    ASSERT_TRUE(pseudo.loaded());
    withLogViewer = true;
    build();
    QMenu menu;
    // The delegate's own two entries are its business; these stand in.
    QAction openPanel(QCoreApplication::translate("vandril::app::AppDelegate", "Open Panel"));
    QAction openWindow(QCoreApplication::translate("vandril::app::AppDelegate", "Open Vandril"));
    serviceActions->fillMenu(menu, &openPanel, &openWindow);
    int entries = 0;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        // Hidden entries are counted and checked too, because one state never shows Start, Stop
        // and Set Up together.
        ++entries;
        EXPECT_TRUE(isPseudoTranslated(action->text())) << qPrintable(action->text());
    }
    // Keeps an empty or half-filled menu from passing the loop unnoticed.
    EXPECT_GE(entries, 10);
}

TEST_F(PanelWithActions, TheMenuShowsTheSameActionsAndTheStateInWords)
{
    withLogViewer = true;
    writeAgentWithPort(QStringLiteral("8181"));
    build();
    QMenu menu;
    QAction openPanel(QStringLiteral("Open Panel"));
    int panelsOpened = 0;
    QObject::connect(&openPanel, &QAction::triggered, [&] { ++panelsOpened; });
    QAction openWindow(QStringLiteral("Open Vandril"));
    serviceActions->fillMenu(menu, &openPanel, &openWindow);
    // Reads the menu afresh at each call, so later checks see changes made after the single
    // fillMenu(). Positions count visible entries without separators: the state is 1 and Start or
    // Stop is 5.
    const auto shownTexts = [&] {
        QStringList texts;
        for (const QAction* action : menu.actions())
            if (action->isVisible() && !action->isSeparator())
                texts.append(action->text());
        return texts;
    };
    EXPECT_EQ(shownTexts(),
              (QStringList{QStringLiteral("Open Panel"), QStringLiteral("Stopped"), QStringLiteral("Open Vandril"),
                           kWebRow, QStringLiteral("View Logs"), kStart, QStringLiteral("Uninstall Service\u2026"),
                           QStringLiteral("Start at Login"), kUpdates, kQuit}));
    // Arrow keys skip what is disabled: the state line must be an item of
    // its own, and choosing it leads to the panel.
    QAction* statusLine = menu.actions().value(1);
    ASSERT_TRUE(statusLine);
    EXPECT_TRUE(statusLine->isEnabled());
    statusLine->trigger();
    EXPECT_EQ(panelsOpened, 1);
    // popup() returns at once, unlike exec(), so the test can send keys to the open menu.
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_Down);
    // The first Down may land on "Open Panel" or already be past it, so a second is sent only when
    // needed.
    if (menu.activeAction() == &openPanel)
        QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), statusLine) << "the arrow key after \"Open Panel\" reaches the state line";
    menu.hide();

    launchctl.loaded = launchctl.running = true;
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_EQ(shownTexts().value(1), QStringLiteral("Running on port 8181"));
    EXPECT_EQ(shownTexts().value(5), kStop);
    EXPECT_EQ(shownTexts().value(1), label("statusText")->text()) << "the panel and the menu say the same";

    // The tick follows the controller, not the click.
    QAction* login = serviceActions->action(ServiceAction::startAtLogin);
    const bool before = login->isChecked();
    // Qt flips a checkable action as part of trigger(), so the next check holds only if the tick
    // is put back until the controller reports the change.
    login->trigger();
    EXPECT_EQ(login->isChecked(), before);
    ASSERT_TRUE(waitUntil([&] { return controller->state().startAtLogin != before; }));
    EXPECT_EQ(login->isChecked(), !before);

    // These four reach the environment's callbacks within trigger(), so the counts are checked
    // without waiting.
    serviceActions->action(ServiceAction::openInBrowser)->trigger();
    serviceActions->action(ServiceAction::checkForUpdates)->trigger();
    serviceActions->action(ServiceAction::viewLogs)->trigger();
    serviceActions->action(ServiceAction::quit)->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8181"))});
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(logViewers, 1);
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace vandril::test
