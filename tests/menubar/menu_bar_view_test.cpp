// The tray panel over the real service controller and the fake launchctl:
// what it shows for each state and what its controls start.

#include "menu_bar_fixture.h"
#include "menubar/panel_rules.h"
#include "menubar/panel_style.h"

#include <QTest>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;
using menubar::StatusColour;

const QString kWebRow = QStringLiteral("Open in Web Browser");
const QString kStart = QStringLiteral("Start Service");
const QString kStop = QStringLiteral("Stop Service");
const QString kUninstall = QStringLiteral("Uninstall Service");
const QString kSetUp = QStringLiteral("Set Up Service\u2026");
const QString kUpdates = QStringLiteral("Check for Updates\u2026");
const QString kQuit = QStringLiteral("Quit");

class MenuBarViewTest : public MenuBarFixture {};

enum class Form { Installed, Installing, NotInstalled };

struct StateCase {
    bool installed;
    bool working;
    bool running;
    QString status;
    StatusColour colour;
    Form form;
    QStringList rows;
};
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

class PanelStates : public MenuBarFixture, public testing::WithParamInterface<StateCase> {};

TEST_P(PanelStates, StatusAndServiceSectionFollowTheControllerState)
{
    const StateCase& c = GetParam();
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
        [[maybe_unused]] auto task = controller->start();
    }
    ASSERT_EQ(controller->isPlistInstalled(), c.installed);
    ASSERT_EQ(controller->isWorking(), c.working);
    ASSERT_EQ(controller->isRunning(), c.running);

    EXPECT_EQ(label("statusText")->text(), c.status);
    EXPECT_EQ(view->findChild<menubar::StatusDot*>()->colour(), menubar::style::statusColour(c.colour, view.get()));
    EXPECT_EQ(visibleRows(), c.rows);
    EXPECT_EQ(shows(QStringLiteral("Installing service\u2026")), c.form == Form::Installing);
    EXPECT_EQ(shows(QStringLiteral("Service not installed")), c.form == Form::NotInstalled);
    if (c.form == Form::Installed) {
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

struct PortCase {
    const char* typed;
    std::optional<QString> committed; // nullopt: reset, nothing started
};

const PortCase kPortCases[] = {
    {"8081", QStringLiteral("8081")}, {"+8081", QStringLiteral("8081")}, {"1", QStringLiteral("1")},
    {"65535", QStringLiteral("65535")}, {"0", std::nullopt},          {"65536", std::nullopt},
    {"-1", std::nullopt},               {"abc", std::nullopt},        {" 8081", std::nullopt},
    {"8081 ", std::nullopt},            {"", std::nullopt},           {"++8081", std::nullopt},
    {"99999999999999999999", std::nullopt},
};

class PortField : public MenuBarFixture, public testing::WithParamInterface<PortCase> {};

TEST_P(PortField, CommitsOnlyAStrictNumberInRangeOnReturn)
{
    const PortCase& c = GetParam();
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    EXPECT_EQ(view->draftPort(), QStringLiteral("8080"));

    portField()->setText(QString::fromUtf8(c.typed));
    QTest::keyClick(portField(), Qt::Key_Return);
    if (c.committed) {
        ASSERT_TRUE(waitUntil([&] { return agentPort() == *c.committed; }));
        EXPECT_EQ(controller->serverURLString(), QStringLiteral("http://127.0.0.1:") + *c.committed);
        EXPECT_EQ(view->draftPort(), *c.committed);
    } else {
        EXPECT_EQ(view->draftPort(), QStringLiteral("8080"));
        letTimePass();
        EXPECT_EQ(agentPort(), QStringLiteral("8080"));
        EXPECT_TRUE(logger.infos.isEmpty()) << qPrintable(logger.infos.join(u'\n'));
    }
}

INSTANTIATE_TEST_SUITE_P(Typed, PortField, testing::ValuesIn(kPortCases));

TEST_F(MenuBarViewTest, PortFieldIgnoresEverythingButReturnAndRefreshesOnShow)
{
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    portField()->setText(QStringLiteral("9090"));
    portField()->clearFocus();
    view->hide();
    letTimePass();
    EXPECT_EQ(agentPort(), QStringLiteral("8080"));

    writeAgentWithPort(QStringLiteral("7070"));
    view->show();
    EXPECT_EQ(view->draftPort(), QStringLiteral("7070"));

    // A LaunchAgent without PORT shows the default.
    writeAgent({{QStringLiteral("Label"), QStringLiteral("com.vandril.app")}});
    controller->setServerURLString(QStringLiteral("http://localhost:1234"));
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
    ASSERT_TRUE(waitUntil([&] { return !controller->lastError().isEmpty(); }));
    EXPECT_TRUE(label("lastError")->isVisibleTo(view.get()));
    EXPECT_EQ(view->draftPort(), QString::number(controller->launchAgentPort()));
    EXPECT_NE(view->draftPort(), QStringLiteral("9090"));
}

TEST_F(MenuBarViewTest, ClicksReturnAtOnceAndTheOperationFollows)
{
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    row(kStart)->click();
    EXPECT_TRUE(launchctl.calls.isEmpty()) << "the click returned before the operation began";
    EXPECT_FALSE(controller->isWorking());
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning() && !controller->isWorking(); }));
    EXPECT_EQ(label("statusText")->text(), QStringLiteral("Running on port 8080"));
    EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kStop, kUninstall, kUpdates, kQuit}));

    row(kStop)->click();
    ASSERT_TRUE(waitUntil([&] { return !controller->isRunning() && !controller->isWorking(); }));
    EXPECT_EQ(label("statusText")->text(), QStringLiteral("Stopped"));
}

TEST_F(MenuBarViewTest, InactiveRowIgnoresClicks)
{
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    launchctl.processStarts = false;
    holdAtFirstPause();
    [[maybe_unused]] auto task = controller->start();
    ASSERT_TRUE(controller->isWorking());
    const int calls = launchctl.calls.size();
    QTest::mouseClick(row(kStart), Qt::LeftButton);
    row(kStart)->click();
    // A started click would be queued; run the queue, the operation stays held.
    QCoreApplication::processEvents();
    EXPECT_EQ(launchctl.calls.size(), calls);
}

class Removal : public MenuBarFixture, public testing::WithParamInterface<bool> {};

TEST_P(Removal, NeedsTheConfirmation)
{
    const bool confirmed = GetParam();
    writeAgentWithPort(QStringLiteral("8080"));
    build();
    removeAnswer = confirmed;
    row(kUninstall)->click();
    EXPECT_EQ(confirmations, 1);
    if (confirmed) {
        ASSERT_TRUE(waitUntil([&] { return !controller->isPlistInstalled(); }));
        EXPECT_FALSE(QFile::exists(agentPath()));
        EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kSetUp, kUpdates, kQuit}));
    } else {
        letTimePass();
        EXPECT_TRUE(controller->isPlistInstalled());
        EXPECT_TRUE(QFile::exists(agentPath()));
        EXPECT_TRUE(launchctl.calls.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(RemoveOrCancel, Removal, testing::Bool());

TEST_F(MenuBarViewTest, LastErrorShowsInRedCutToTwoLinesAndGoesAway)
{
    writeAgentWithPort(QStringLiteral("8080"));
    const QString longError = QStringLiteral("Bootstrap failed: 5: Input/output error. ").repeated(8).trimmed();
    launchctl.answer = [&](const QStringList& arguments) -> std::optional<platform::ProcessResult> {
        if (arguments.value(0) == QLatin1String("bootstrap"))
            return platform::ProcessResult{longError, 5};
        return std::nullopt;
    };
    launchctl.processStarts = false;
    build();
    EXPECT_FALSE(label("lastError")->isVisibleTo(view.get()));

    row(kStart)->click();
    ASSERT_TRUE(waitUntil([&] { return !controller->lastError().isEmpty() && !controller->isWorking(); }));
    QLabel* error = label("lastError");
    EXPECT_TRUE(error->isVisibleTo(view.get()));
    EXPECT_EQ(error->toolTip(), controller->lastError());
    const QStringList lines = error->text().split(u'\n');
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(error->text().endsWith(QStringLiteral("\u2026")));
    for (const QString& line : lines)
        EXPECT_LE(error->fontMetrics().horizontalAdvance(line), error->width()) << qPrintable(line);
    EXPECT_EQ(error->palette().color(QPalette::WindowText), menubar::style::colour(menubar::style::Tone::Red, view.get()));

    // A short error is shown whole.
    launchctl.answer = [](const QStringList& arguments) -> std::optional<platform::ProcessResult> {
        if (arguments.value(0) == QLatin1String("bootstrap"))
            return platform::ProcessResult{QStringLiteral("No such file"), 2};
        return std::nullopt;
    };
    launchctl.loaded = false;
    row(kStart)->click();
    ASSERT_TRUE(waitUntil([&] { return controller->lastError().startsWith(QLatin1String("No such file")) && !controller->isWorking(); }));
    EXPECT_EQ(label("lastError")->text(), controller->lastError());

    // Line feeds in the error count as lines.
    EXPECT_EQ(menubar::cutToLines(QStringLiteral("one\ntwo\nthree"), error->font(), error->width(), 2, error),
              QStringLiteral("one\ntwo three \u2026"));
    EXPECT_EQ(menubar::cutToLines(QStringLiteral("one\ntwo"), error->font(), error->width(), 2, error),
              QStringLiteral("one\ntwo"));

    // Once the service runs (the same process at two refreshes), the stale
    // error is cleared and the line goes.
    launchctl.loaded = true;
    launchctl.running = true;
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_FALSE(controller->lastError().isEmpty()) << "one sighting may be a crash loop between two crashes";
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(controller->lastError().isEmpty());
    EXPECT_FALSE(label("lastError")->isVisibleTo(view.get()));
}

struct VersionCase {
    const char* shortVersion;
    const char* build;
    const char* line;
};

const VersionCase kVersionCases[] = {
    {"1.2.3", "42", "v1.2.3 (42)"}, {"", "42", "v? (42)"}, {"1.2.3", "", "v1.2.3 (?)"}, {"", "", "v? (?)"}};

class VersionLine : public MenuBarFixture, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionLine, MarksMissingKeys)
{
    const VersionCase& c = GetParam();
    build(false, platform::BundleInfo{home.file(QStringLiteral("App")), QString::fromUtf8(c.shortVersion),
                                      QString::fromUtf8(c.build)});
    EXPECT_EQ(label("versionLine")->text(), QString::fromUtf8(c.line));
    EXPECT_EQ(label("versionLine")->toolTip(), QStringLiteral("Service manager: launchctl"));
}

INSTANTIATE_TEST_SUITE_P(BundleKeys, VersionLine, testing::ValuesIn(kVersionCases));

TEST_F(MenuBarViewTest, StartAtLoginSwitchAsksAndFollowsTheController)
{
    writeAgent({{QStringLiteral("Label"), QStringLiteral("com.vandril.app")}, {QStringLiteral("RunAtLoad"), true}});
    build();
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    auto* toggle = view->findChild<menubar::Switch*>(QStringLiteral("startAtLogin"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isOn());

    toggle->click();
    EXPECT_TRUE(toggle->isOn()) << "the switch waits for the controller";
    ASSERT_TRUE(waitUntil([&] { return !controller->startAtLogin(); }));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(readAgent().value(QStringLiteral("RunAtLoad")), QVariant(false));

    // A change from elsewhere (the status refresh) moves it too.
    writeAgent({{QStringLiteral("Label"), QStringLiteral("com.vandril.app")}, {QStringLiteral("RunAtLoad"), true}});
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(toggle->isOn());
}

TEST_F(MenuBarViewTest, NativeWindowEntryOnlyWhenEnabled)
{
    build(false);
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("nativeWindowRow"))->isVisibleTo(view.get()));
    EXPECT_EQ(visibleRows().first(), kWebRow);
}

TEST_F(MenuBarViewTest, NativeWindowEntryOpensTheWindowAndKeepsItsSwitch)
{
    build(true);
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("nativeWindowRow"))->isVisibleTo(view.get()));
    EXPECT_EQ(label("serverURL")->text(), QStringLiteral("http://127.0.0.1:8080"));
    view->findChild<QAbstractButton*>(QStringLiteral("Open Vandril"))->click();
    EXPECT_EQ(appWindows, 1);

    auto* atLaunch = view->findChild<menubar::Switch*>(QStringLiteral("openAtLaunch"));
    EXPECT_FALSE(atLaunch->isOn());
    atLaunch->click();
    EXPECT_TRUE(controller->openWindowAtLaunch());
    EXPECT_TRUE(atLaunch->isOn());
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.openWindowAtLaunch")), QVariant(true));
}

TEST_F(MenuBarViewTest, BrowserUpdatesAndQuitRows)
{
    writeAgentWithPort(QStringLiteral("8181"));
    build();
    int dismissals = 0;
    QObject::connect(view.get(), &menubar::MenuBarView::dismissRequested, view.get(), [&] { ++dismissals; });

    row(kWebRow)->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8181"))});
    row(kUpdates)->click();
    EXPECT_EQ(updater->checks, 1);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(dismissals, 2);
    row(kQuit)->click();
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarViewTest, SettingsThatCannotBeSavedAreShownWithTheirFile)
{
    build();
    EXPECT_FALSE(label("settingsError")->isVisibleTo(view.get()));
    preferences.failingFile = QStringLiteral("/home/user/.config/Vandril/Vandril.conf");
    controller->setOpenWindowAtLaunch(true);
    QLabel* line = label("settingsError");
    EXPECT_TRUE(line->isVisibleTo(view.get()));
    EXPECT_EQ(line->toolTip(), QStringLiteral("Settings cannot be saved: /home/user/.config/Vandril/Vandril.conf"));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Settings cannot be saved:")));

    preferences.failingFile.clear();
    controller->setOpenWindowAtLaunch(false);
    EXPECT_FALSE(line->isVisibleTo(view.get()));
}

TEST_F(MenuBarViewTest, ViewLogsOpensTheLogWindowAndClosesThePanel)
{
    withLogViewer = true;
    writeAgentWithPort(QStringLiteral("8181"));
    build();
    EXPECT_EQ(visibleRows(), (QStringList{kWebRow, kStart, QStringLiteral("View Logs"), kUninstall, kUpdates, kQuit}));
    int dismissals = 0;
    QObject::connect(view.get(), &menubar::MenuBarView::dismissRequested, view.get(), [&] { ++dismissals; });
    row(QStringLiteral("View Logs"))->click();
    EXPECT_EQ(logViewers, 1);
    EXPECT_EQ(dismissals, 1);
}

} // namespace
} // namespace vandril::test
