// The tray panel over the real service controller and the fake launchctl:
// what it shows of the state, and the actions its rows trigger.

#include "menu_bar_fixture.h"
#include "menubar/panel_rules.h"
#include "menubar/panel_style.h"

#include <QTest>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;
using menubar::StatusColour;

// The panel's widgets are driven with clicks and keys, and the result is read at the other end:
// the agent's port, the controller's state or the count of triggered actions. Other tests go the
// opposite way, changing the store, the watched file or an action and checking that labels, rows
// and switches follow. The first agent file, canned launchctl answers and the log viewer are set
// up before build(), after which the view and controller are used. Commits and service tasks
// finish later, so tests wait for them or run them to the end before checking.
class MenuBarViewTest : public MenuBarFixture {};

struct PortCase {
    const char* typed;
    std::optional<QString> committed; // nullopt: reset, nothing started
};

// The range ends are tried from both sides: 1 and 65535 are taken, 0 and 65536 are not. One
// leading plus is accepted and dropped, so "+8081" commits 8081, while a second plus or a space on
// either side is refused. The last entry does not fit in 64 bits, so an overflow must be refused
// and not wrap into a valid port.
const PortCase kPortCases[] = {
    {"8081", QStringLiteral("8081")}, {"+8081", QStringLiteral("8081")}, {"1", QStringLiteral("1")},
    {"65535", QStringLiteral("65535")}, {"0", std::nullopt},          {"65536", std::nullopt},
    {"-1", std::nullopt},               {"abc", std::nullopt},        {" 8081", std::nullopt},
    {"8081 ", std::nullopt},            {"", std::nullopt},           {"++8081", std::nullopt},
    {"99999999999999999999", std::nullopt},
};

class PortField : public MenuBarFixture, public testing::WithParamInterface<PortCase> {};

// Each entry starts from a service on 8080. An accepted entry must end up in the agent, the
// controller's state and the field alike; a refused one must leave both the field and the agent at
// 8080.
TEST_P(PortField, CommitsOnlyAStrictNumberInRangeOnReturn)
{
    const PortCase& c = GetParam();
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    EXPECT_EQ(view->draftPort(), QStringLiteral("8080"));

    portField()->setText(QString::fromUtf8(c.typed));
    QTest::keyClick(portField(), Qt::Key_Return);
    if (c.committed) {
        // The commit finishes after the key press returns, so the agent is waited for first; the
        // state and the field are compared only then.
        ASSERT_TRUE(waitUntil([&] { return agentPort() == *c.committed; }));
        EXPECT_EQ(QString::number(controller->state().port), *c.committed);
        EXPECT_EQ(view->draftPort(), *c.committed);
    } else {
        // The field is reset within the key press itself, so this is checked without waiting. The
        // pause after it gives a wrongly started commit time to show, and the empty log also
        // catches one that leaves the port unchanged.
        EXPECT_EQ(view->draftPort(), QStringLiteral("8080"));
        letTimePass();
        EXPECT_EQ(agentPort(), QStringLiteral("8080"));
        EXPECT_TRUE(logger.infos.isEmpty()) << qPrintable(logger.infos.join(u'\n'));
    }
}

INSTANTIATE_TEST_SUITE_P(Typed, PortField, testing::ValuesIn(kPortCases));

// One step lasts 80 ms and the count wraps after eight: 79 ms leaves step 0, 1 ms more gives step
// 1, and seven further steps lead back to 0.
TEST(LoadingIndicator, TurnsOnItsClockOnlyWhileShown)
{
    FakeClock clock;
    menubar::LoadingIndicator spinner(clock);
    clock.advance(160ms);
    EXPECT_EQ(spinner.step(), 0);
    spinner.show();
    clock.advance(79ms);
    EXPECT_EQ(spinner.step(), 0);
    clock.advance(1ms);
    EXPECT_EQ(spinner.step(), 1);
    clock.advance(7 * 80ms);
    EXPECT_EQ(spinner.step(), 0);
    spinner.hide();
    // Ten steps' worth of time: an indicator still turning while hidden would stand at step 2, not
    // 0.
    clock.advance(800ms);
    EXPECT_EQ(spinner.step(), 0);
}

TEST_F(MenuBarViewTest, PortFieldIgnoresEverythingButReturnAndRefreshesOnShow)
{
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    portField()->setText(QStringLiteral("9090"));
    // Losing the focus and hiding the panel are both tried, as neither may commit the draft.
    portField()->clearFocus();
    view->hide();
    letTimePass();
    EXPECT_EQ(agentPort(), QStringLiteral("8080"));

    // A draft never sent is gone when the panel shows again.
    view->show();
    EXPECT_EQ(view->draftPort(), QStringLiteral("8080"));

    // An edit by hand moves the field once the watch reports it.
    writeAgentWithPort(QStringLiteral("7070"));
    ASSERT_TRUE(watcher.current);
    // The test fires the watch's event by hand, and the field must have moved by the time the call
    // returns.
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(view->draftPort(), QStringLiteral("7070"));

    // A LaunchAgent edited to have no PORT shows the default at once.
    writeAgent({{QStringLiteral("Label"), QStringLiteral("com.vandril.app")}});
    watcher.current->fire(platform::FileEvent::Write);
    // The field stood at 7070 just before, so 8080 can only be the default and not a value left
    // over.
    EXPECT_EQ(view->draftPort(), QStringLiteral("8080"));
}

TEST_F(MenuBarViewTest, APortThatCannotBeWrittenLeavesTheFieldOnTheRealPortAndSaysWhy)
{
    writeAgentWithPort(QStringLiteral("8181"));
    build();
    // Unreadable from now on, so the edit fails as on a full disk; the
    // service keeps the port it had.
    home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"), "garbage");
    portField()->setText(QStringLiteral("9090"));
    QTest::keyClick(portField(), Qt::Key_Return);
    // The failure is reported only after the key press has returned, so the error is the sign that
    // the attempt is over.
    ASSERT_TRUE(waitUntil([&] { return !controller->state().lastError.isEmpty(); }));
    EXPECT_TRUE(label("lastError")->isVisibleTo(view.get()));
    EXPECT_EQ(view->draftPort(), QString::number(controller->state().port));
    // The check above would also pass if the controller had taken over the refused port; this one
    // rules that out.
    EXPECT_NE(view->draftPort(), QStringLiteral("9090"));
}

TEST_F(MenuBarViewTest, LastErrorShowsInRedCutToTwoLinesAndGoesAway)
{
    writeAgentWithPort(QStringLiteral("8080"));
    // A 41-character sentence eight times over, 327 characters once trimmed, so that two lines of
    // the panel cannot hold it.
    const QString longError = QStringLiteral("Bootstrap failed: 5: Input/output error. ").repeated(8).trimmed();
    launchctl.answer = [&](const QStringList& arguments) -> std::optional<platform::ProcessResult> {
        if (arguments.value(0) == QLatin1String("bootstrap"))
            return platform::ProcessResult{longError, 5};
        return std::nullopt;
    };
    launchctl.processStarts = false;
    build();
    // isVisibleTo() asks whether the label would show if the view did, so the result does not
    // depend on the view itself being on screen.
    EXPECT_FALSE(label("lastError")->isVisibleTo(view.get()));

    // True says that the task ran to its end, not that the service started: the error is expected
    // right after it.
    ASSERT_TRUE(runTask(controller->start()));
    ASSERT_FALSE(controller->state().lastError.isEmpty());
    QLabel* error = label("lastError");
    EXPECT_TRUE(error->isVisibleTo(view.get()));
    // The tool tip keeps the whole error, so nothing is lost when the label's text is cut.
    EXPECT_EQ(error->toolTip(), controller->state().lastError);
    const QStringList lines = error->text().split(u'\n');
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(error->text().endsWith(QStringLiteral("\u2026")));
    // Measured with the label's own font and width, so the check holds whatever font the test
    // machine has.
    for (const QString& line : lines)
        EXPECT_LE(error->fontMetrics().horizontalAdvance(line), error->width()) << qPrintable(line);
    EXPECT_EQ(error->palette().color(QPalette::WindowText), menubar::style::colour(menubar::style::Tone::Red, view.get()));

    // A short error is shown whole.
    launchctl.answer = [](const QStringList& arguments) -> std::optional<platform::ProcessResult> {
        if (arguments.value(0) == QLatin1String("bootstrap"))
            return platform::ProcessResult{QStringLiteral("No such file"), 2};
        return std::nullopt;
    };
    // The job counts as not loaded again before the second start, whose new error shows that it
    // reached bootstrap.
    launchctl.loaded = false;
    ASSERT_TRUE(runTask(controller->start()));
    ASSERT_TRUE(controller->state().lastError.startsWith(QLatin1String("No such file")));
    EXPECT_EQ(label("lastError")->text(), controller->state().lastError);

    // Line feeds in the error count as lines.
    EXPECT_EQ(menubar::cutToLines(QStringLiteral("one\ntwo\nthree"), error->font(), error->width(), 2, error),
              QStringLiteral("one\ntwo three \u2026"));
    // Text that fits in the two lines is returned unchanged. With three lines, as above, the rest
    // is joined to the last line by a space and the ellipsis is added.
    EXPECT_EQ(menubar::cutToLines(QStringLiteral("one\ntwo"), error->font(), error->width(), 2, error),
              QStringLiteral("one\ntwo"));

    // Once the service runs (the same process at two refreshes), the stale
    // error is cleared and the line goes.
    launchctl.loaded = true;
    launchctl.running = true;
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_FALSE(controller->state().lastError.isEmpty()) << "one sighting may be a crash loop between two crashes";
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(controller->state().lastError.isEmpty());
    EXPECT_FALSE(label("lastError")->isVisibleTo(view.get()));
}

// An empty shortVersion or build stands for a key the bundle lacks.
struct VersionCase {
    const char* shortVersion;
    const char* build;
    const char* line;
};

const VersionCase kVersionCases[] = {
    {"1.2.3", "42", "v1.2.3 (42)"}, {"", "42", "v? (42)"}, {"1.2.3", "", "v1.2.3 (?)"}, {"", "", "v? (?)"}};

class VersionLine : public MenuBarFixture, public testing::WithParamInterface<VersionCase> {};

// Each missing key is replaced by a question mark on its own, so the "v" and the brackets stay
// even when both are gone. The tool tip names the service manager whatever the version is.
TEST_P(VersionLine, MarksMissingKeys)
{
    const VersionCase& c = GetParam();
    build(false, platform::BundleInfo{home.file(QStringLiteral("App")), QString::fromUtf8(c.shortVersion),
                                      QString::fromUtf8(c.build)});
    EXPECT_EQ(label("versionLine")->text(), QString::fromUtf8(c.line));
    EXPECT_EQ(label("versionLine")->toolTip(), QStringLiteral("Service manager: launchctl"));
}

INSTANTIATE_TEST_SUITE_P(BundleKeys, VersionLine, testing::ValuesIn(kVersionCases));

TEST_F(MenuBarViewTest, NativeWindowEntryOnlyWhenEnabled)
{
    build(false);
    // The row must exist even when the entry is off: it is hidden, not left out, and the lookup is
    // used without a null check.
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("nativeWindowRow"))->isVisibleTo(view.get()));
    EXPECT_EQ(visibleRows().first(), kWebRow);
}

TEST_F(MenuBarViewTest, NativeWindowEntryOpensTheWindowAndKeepsItsSwitch)
{
    build(true);
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("nativeWindowRow"))->isVisibleTo(view.get()));
    view->setServerAddress(QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(label("serverURL")->text(), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(label("serverURL")->toolTip(), QStringLiteral("http://127.0.0.1:8080"));
    view->findChild<QAbstractButton*>(QStringLiteral("Open Vandril"))->click();
    EXPECT_EQ(triggered.value(QStringLiteral("openAppWindow")), 1);

    auto* atLaunch = view->findChild<menubar::Switch*>(QStringLiteral("openAtLaunch"));
    EXPECT_FALSE(atLaunch->isOn());
    atLaunch->click();
    EXPECT_EQ(triggered.value(QStringLiteral("openWindowAtLaunch")), 1);
    EXPECT_TRUE(atLaunch->isOn()) << "the switch follows its action's tick";
    // Changed on the action, with no click on the switch, to show that the tick leads and the
    // switch follows.
    actions.openWindowAtLaunch->setChecked(false);
    EXPECT_FALSE(atLaunch->isOn());
}

TEST_F(MenuBarViewTest, BrowserUpdatesAndQuitRows)
{
    writeAgentWithPort(QStringLiteral("8181"));
    build();
    // The browser and updates rows each ask for the panel to close, which makes two; Quit must
    // leave the count there.
    int dismissals = 0;
    QObject::connect(view.get(), &menubar::MenuBarView::dismissRequested, view.get(), [&] { ++dismissals; });

    row(kWebRow)->click();
    EXPECT_EQ(triggered.value(QStringLiteral("openInBrowser")), 1);
    row(kUpdates)->click();
    EXPECT_EQ(triggered.value(QStringLiteral("checkForUpdates")), 1);
    EXPECT_EQ(dismissals, 2);
    row(kQuit)->click();
    EXPECT_EQ(triggered.value(QStringLiteral("quit")), 1);
    EXPECT_EQ(dismissals, 2) << "quitting closes everything anyway";
}

TEST_F(MenuBarViewTest, SettingsThatCannotBeSavedAreShownWithTheirFile)
{
    build();
    EXPECT_FALSE(label("settingsError")->isVisibleTo(view.get()));
    preferences.failingFile = QStringLiteral("/home/user/.config/Vandril/Vandril.conf");
    preferences.setValue(QStringLiteral("vandril.openWindowAtLaunch"), true);
    // The controller is told after each write, failed or not, and the line appears or goes on that
    // call.
    controller->noteSettingsSaved();
    QLabel* line = label("settingsError");
    EXPECT_TRUE(line->isVisibleTo(view.get()));
    EXPECT_EQ(line->toolTip(), QStringLiteral("Settings cannot be saved: /home/user/.config/Vandril/Vandril.conf"));
    // Only the start of the text is compared, because the tool tip is what must carry the full
    // path.
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Settings cannot be saved:")));

    preferences.failingFile.clear();
    preferences.setValue(QStringLiteral("vandril.openWindowAtLaunch"), false);
    controller->noteSettingsSaved();
    EXPECT_FALSE(line->isVisibleTo(view.get()));
}

// What the service manager does with the job's definition is said beside
// the status: a masked job is not started, an overridden one may not run our
// server.
TEST_F(MenuBarViewTest, AMaskedOrOverriddenServiceIsSaidSo)
{
    build();
    // The expected status texts are those of a service that is installed but not running.
    controller->store().setInstalled(true);
    QLabel* note = label("definitionNote");
    EXPECT_FALSE(note->isVisibleTo(view.get()));
    struct Case {
        const char* name;
        bool masked;
        QString overriddenBy;
        QString status;
        QString note;
    };
    // The order matters: the last case clears both the mask and the override, so it also shows
    // that a note goes away again. A mask changes the status text as well, while an override only
    // adds the note.
    const Case cases[] = {
        {"masked",
         true,
         {},
         QStringLiteral("Stopped (masked)"),
         QStringLiteral("The service is masked in the service manager: it does not start until it is unmasked.")},
        {"overridden by a drop-in", false, QStringLiteral("drop-ins /u/x.conf"), QStringLiteral("Stopped"),
         QStringLiteral("The service's definition is overridden by drop-ins /u/x.conf.")},
        {"ours alone", false, {}, QStringLiteral("Stopped"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set straight on the store, without asking launchctl; the labels must follow before the
        // call returns.
        controller->store().setDefinition(c.masked, c.overriddenBy);
        EXPECT_EQ(label("statusText")->text(), c.status);
        EXPECT_EQ(note->isVisibleTo(view.get()), !c.note.isEmpty());
        EXPECT_EQ(note->toolTip(), c.note);
    }
}

// The rows show what their actions say, whoever decides it.
TEST_F(MenuBarViewTest, RowsFollowTheirActions)
{
    writeAgentWithPort(QStringLiteral("8181"));
    build();
    // The starting point for the steps below, which change the actions by hand and leave the
    // controller out of it.
    EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kStart, kUninstall, kUpdates, kQuit}));

    // Start gives way to stop: one row, its label and symbol swapped.
    actions.startService->setVisible(false);
    actions.stopService->setVisible(true);
    EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kStop, kUninstall, kUpdates, kQuit}));
    EXPECT_EQ(row(kStop)->iconName(), QStringLiteral("stop.circle"));
    row(kStop)->click();
    EXPECT_EQ(triggered.value(QStringLiteral("stopService")), 1);

    // An action that takes no click leaves its row loading and deaf.
    actions.stopService->setEnabled(false);
    EXPECT_TRUE(row(kStop)->isLoading());
    row(kStop)->click();
    EXPECT_EQ(triggered.value(QStringLiteral("stopService")), 1);

    // Set up stands for the service while there is none; disabled, the
    // install is under way.
    actions.stopService->setVisible(false);
    actions.uninstallService->setVisible(false);
    actions.setUpService->setVisible(true);
    // With the set-up action visible and the stop and uninstall actions hidden, one row takes the
    // place of two.
    EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kSetUp, kUpdates, kQuit}));
    EXPECT_TRUE(shows(QStringLiteral("Service not installed")));
    EXPECT_TRUE(row(kSetUp)->isAccent());
    row(kSetUp)->click();
    EXPECT_EQ(triggered.value(QStringLiteral("setUpService")), 1);
    actions.setUpService->setEnabled(false);
    EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kUpdates, kQuit}));
    EXPECT_TRUE(shows(QStringLiteral("Installing service\u2026")));

    // The start-at-login switch shows its action's tick and, flipped, asks.
    auto* toggle = view->findChild<menubar::Switch*>(QStringLiteral("startAtLogin"));
    actions.startAtLogin->setChecked(true);
    EXPECT_TRUE(toggle->isOn());
    toggle->click();
    // QAction::setChecked() emits toggled() but not triggered(), so the single count comes from
    // the click.
    EXPECT_EQ(triggered.value(QStringLiteral("startAtLogin")), 1);
}

TEST_F(MenuBarViewTest, ViewLogsOpensTheLogWindowAndClosesThePanel)
{
    // Set before build(), so that the panel is made with the extra row, which sits between Start
    // and Uninstall.
    withLogViewer = true;
    writeAgentWithPort(QStringLiteral("8181"));
    build();
    EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kStart, QStringLiteral("View Logs"), kUninstall, kUpdates, kQuit}));
    int dismissals = 0;
    QObject::connect(view.get(), &menubar::MenuBarView::dismissRequested, view.get(), [&] { ++dismissals; });
    row(QStringLiteral("View Logs"))->click();
    EXPECT_EQ(triggered.value(QStringLiteral("viewLogs")), 1);
    EXPECT_EQ(dismissals, 1);
}

} // namespace
} // namespace vandril::test
