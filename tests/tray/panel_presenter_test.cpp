// The one panel view moving between the tray's pop-up and the window of a
// desktop without a tray, with the tray's availability given by hand.

#include "../menubar/menu_bar_fixture.h"
#include "tray/panel_presenter.h"
#include "menubar/menu_bar_panel.h"
#include "menubar/panel_window.h"
#include "menubar/status_icon.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;
using app::PanelHome;

// Runs the presenter without a real tray. A test sets trayAvailable or trayRequest and then calls
// update() with a time of its choice, so the wait of three seconds before the window opens takes
// no real time.
class PanelPresenterTest : public MenuBarFixture {
protected:
    void SetUp() override
    {
        MenuBarFixture::SetUp();
        // Has to come before makePresenter(), whose first callback hands out the view.
        build();
        // Qt warns when a tray icon without an image is shown.
        tray.setIcon(menubar::serviceMarkIcon(std::nullopt));
        makePresenter();
    }
    // Kept apart from SetUp() so that a test can start again with a new presenter. The callbacks
    // read trayAvailable and trayRequest when they are called, so a test may change both later,
    // whereas placement has to be set before this runs.
    void makePresenter()
    {
        presenter = std::make_unique<app::PanelPresenter>(
            [this] {
                ++viewsMade;
                // The pop-up owns the view from here on.
                panelView = view.release();
                return panelView;
            },
            [this]() -> QSystemTrayIcon& {
                // Counted so that a test can tell that the icon is not asked for while there is no
                // tray.
                ++iconRequests;
                return tray;
            },
            [this] { return trayAvailable; }, [this] { return trayRequest; }, placement, menubar::PanelFrame::Desktop,
            clock);
    }
    void TearDown() override
    {
        // The presenter goes first, because it works with the clock and the callbacks of the
        // fixture.
        presenter.reset();
        MenuBarFixture::TearDown();
    }

    // Only for use once the view has been handed out; until then panelView is null.
    [[nodiscard]] bool viewIn(const QWidget& host) const { return panelView->parentWidget() == &host; }

    QSystemTrayIcon tray;
    app::PanelPlacement placement = app::PanelPlacement::NextToIcon;
    bool trayAvailable = false;
    std::optional<QPoint> trayRequest;
    int iconRequests = 0;
    int viewsMade = 0;
    menubar::MenuBarView* panelView = nullptr;
    std::unique_ptr<app::PanelPresenter> presenter;
};

TEST_F(PanelPresenterTest, NoTrayShowsTheSameViewInAWindowUntilATrayComes)
{
    // The first look finds no tray and starts the wait. At 0 ms nothing is decided, and at 3000 ms
    // the window opens.
    presenter->update(0ms);
    EXPECT_EQ(presenter->home(), PanelHome::Undecided);
    EXPECT_FALSE(presenter->panelBuilt());

    presenter->update(3000ms);
    menubar::PanelWindow& window = presenter->window();
    ASSERT_EQ(presenter->home(), PanelHome::Window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vandril Companion"));
    EXPECT_TRUE(viewIn(window));
    EXPECT_TRUE(panelView->isVisible());
    EXPECT_EQ(window.size(), panelView->size());
    const auto labels = panelView->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* l) {
        return l->text() == QStringLiteral("Not installed") && l->isVisible();
    }));

    trayAvailable = true;
    // A tray is taken up at the next update, without a wait.
    presenter->update(4000ms);
    EXPECT_EQ(presenter->home(), PanelHome::Tray);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(viewIn(presenter->popup()));

    trayAvailable = false;
    // Losing the tray starts a new wait: gone at 5000 ms, the window returns at 8000 ms and not
    // before the three seconds are over.
    presenter->update(5000ms);
    EXPECT_FALSE(window.isVisible());
    presenter->update(8000ms);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(viewIn(window));
}

TEST_F(PanelPresenterTest, StartedItAsksAgainEverySecondOnItsClock)
{
    // start() makes the first check itself, so the three seconds run from here: undecided at 2000
    // ms, a window at 3000 ms.
    presenter->start();
    EXPECT_EQ(presenter->home(), PanelHome::Undecided);
    clock.advance(2000ms);
    EXPECT_EQ(presenter->home(), PanelHome::Undecided);
    clock.advance(1000ms);
    EXPECT_EQ(presenter->home(), PanelHome::Window);
    trayAvailable = true;
    clock.advance(1000ms);
    EXPECT_EQ(presenter->home(), PanelHome::Tray);
}

TEST_F(PanelPresenterTest, TheIconsClickRightAfterThePopUpClosedIsTheClickThatClosedIt)
{
    trayAvailable = true;
    presenter->update(0ms);
    ASSERT_EQ(presenter->home(), PanelHome::Tray);
    presenter->toggleFromTray();
    menubar::MenuBarPanel& popup = presenter->popup();
    ASSERT_TRUE(popup.isVisible());
    // Closed by a click elsewhere, the tray's own for instance.
    clock.advance(1s);
    // The 300 ms count from this close. A click 299 ms later is taken for the one that closed the
    // pop-up and does nothing; one more millisecond and a click opens it again, so the ignored
    // click did not restart the count.
    popup.close();
    clock.advance(299ms);
    presenter->toggleFromTray();
    EXPECT_FALSE(popup.isVisible());
    clock.advance(1ms);
    presenter->toggleFromTray();
    EXPECT_TRUE(popup.isVisible());
    popup.close();
}

// While the icon shows a balloon message, one press on the icon is also a
// click on the message (which presents the panel) and then the icon's click:
// that click must not close the panel the message has just opened.
TEST_F(PanelPresenterTest, AClickOnTheIconWhileItsMessageShowsLeavesThePanelOpen)
{
    trayAvailable = true;
    presenter->update(0ms);
    ASSERT_EQ(presenter->home(), PanelHome::Tray);
    presenter->present();
    // No turn of the event loop lies between the two calls, which is what marks them as one press.
    presenter->toggleFromTray();
    menubar::MenuBarPanel& popup = presenter->popup();
    EXPECT_TRUE(popup.isVisible());
    // The next click, however soon, closes it as ever.
    QCoreApplication::processEvents();
    // The clock has not moved since present(): a turn of the event loop is enough to make this a
    // click of its own.
    presenter->toggleFromTray();
    EXPECT_FALSE(popup.isVisible());
}

// A StatusNotifierItem host says where it was clicked, and Qt's icon knows
// no geometry: the pop-up opens there, whether the click or the menu's
// "Open Panel" opens it, and wherever the pointer is.
TEST_F(PanelPresenterTest, ThePopUpOpensWhereTheTrayAsked)
{
    trayAvailable = true;
    presenter->update(0ms);
    ASSERT_EQ(presenter->home(), PanelHome::Tray);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    menubar::MenuBarPanel& popup = presenter->popup();
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"a click on the icon", [this] { presenter->toggleFromTray(); }},
        {"the menu's Open Panel", [this] { presenter->present(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just under a click in a top bar, centred on it.
        trayRequest = QPoint(screen.left() + screen.width() / 2, screen.top() + 10);
        c.open();
        ASSERT_TRUE(popup.isVisible());
        // The click is 10 pixels below the top and the pop-up starts 5 pixels below the click,
        // hence 15.
        EXPECT_EQ(popup.geometry().top(), screen.top() + 15);
        // One pixel of slack for rounding: a panel 250 wide that starts 125 to the left of the
        // click has its center() at one pixel left of it.
        EXPECT_LE(std::abs(popup.geometry().center().x() - trayRequest->x()), 1);
        EXPECT_TRUE(screen.contains(popup.geometry()));
        popup.close();
        // Well past the 300 ms after a close, so the next case is not affected by this one.
        clock.advance(1s);
    }
}

// The first-run sheet is the window that asks something: the panel's window
// of a desktop without a tray waits until it is gone, unless asked for.
TEST_F(PanelPresenterTest, WhileHeldTheWindowWaitsUntilLetGo)
{
    struct Case {
        const char* name;
        // When the hold begins, in seconds since start.
        int heldAt;
        std::function<void()> meanwhile;
        // Whether the window is already visible while the hold is still on.
        bool shownBeforeLetGo;
    };
    const Case cases[] = {
        {"held from the start", 0, [] {}, false},
        {"held after the grace, before the check", 2, [] {}, false},
        {"asked for by the user", 0, [this] { presenter->present(); }, true},
        {"a tray comes and goes", 0,
         [this] {
             // The tray comes at 4 s and goes at 5 s, so the new wait ends at 8 s, with the hold
             // still on: the window must stay hidden this time too.
             trayAvailable = true;
             presenter->update(4000ms);
             trayAvailable = false;
             presenter->update(5000ms);
             presenter->update(8000ms);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new view and a new presenter, so its time starts at zero and no window
        // is left over from the case before.
        presenter.reset();
        build();
        makePresenter();
        presenter->update(0ms);
        if (c.heldAt == 0)
            presenter->holdWindow(true);
        presenter->update(std::chrono::seconds(c.heldAt));
        // For a hold from the start this is the second call, yet the single release below ends it:
        // holds are not counted.
        presenter->holdWindow(true);
        presenter->update(3000ms);
        // A hold does not delay the decision, only the showing: the view already sits in the
        // hidden window.
        ASSERT_EQ(presenter->home(), PanelHome::Window);
        c.meanwhile();
        menubar::PanelWindow& window = presenter->window();
        EXPECT_EQ(window.isVisible(), c.shownBeforeLetGo);
        EXPECT_TRUE(viewIn(window));
        presenter->holdWindow(false);
        // Letting go shows the window at once, without another update().
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(panelView->isVisible());
    }
}

// Let go with a tray there, the panel stays in the tray; once shown, a hold
// hides nothing.
TEST_F(PanelPresenterTest, AHoldNeitherOpensNorHidesAnythingElse)
{
    trayAvailable = true;
    presenter->update(0ms);
    presenter->holdWindow(true);
    // With the panel at home in the tray there is no window waiting, so letting go opens nothing.
    presenter->holdWindow(false);
    EXPECT_EQ(presenter->home(), PanelHome::Tray);
    EXPECT_FALSE(presenter->panelVisible());

    trayAvailable = false;
    presenter->update(1000ms);
    // The tray was found gone at 1000 ms, so the three seconds end here.
    presenter->update(4000ms);
    ASSERT_TRUE(presenter->window().isVisible());
    presenter->holdWindow(true);
    EXPECT_TRUE(presenter->window().isVisible());
    presenter->holdWindow(false);
    EXPECT_TRUE(presenter->window().isVisible());
}

TEST_F(PanelPresenterTest, ClosingTheWindowQuits)
{
    presenter->update(0ms);
    presenter->update(3000ms);
    ASSERT_TRUE(presenter->window().isVisible());
    // triggered counts the actions by name; the zero here shows that the next line is what asks to
    // quit.
    EXPECT_EQ(triggered.value(QStringLiteral("quit")), 0);
    presenter->window().close();
    EXPECT_EQ(triggered.value(QStringLiteral("quit")), 1);
}

TEST_F(PanelPresenterTest, PresentBringsTheWindowBack)
{
    presenter->update(0ms);
    presenter->update(3000ms);
    menubar::PanelWindow& window = presenter->window();
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    presenter->present();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(PanelPresenterTest, WithATrayPresentOpensThePopUp)
{
    trayAvailable = true;
    presenter->update(0ms);
    ASSERT_EQ(presenter->home(), PanelHome::Tray);
    presenter->present();
    EXPECT_TRUE(presenter->popup().isVisible());
    EXPECT_TRUE(viewIn(presenter->popup()));
    EXPECT_FALSE(presenter->window().isVisible());
    presenter->popup().close();
}

TEST_F(PanelPresenterTest, WithATrayThePanelIsBuiltTheFirstTimeItIsShownAndKept)
{
    trayAvailable = true;
    presenter->update(0ms);
    // Even a minute later the view has not been asked for. Only the icon is there, and the first
    // present() builds the panel.
    presenter->update(60000ms);
    ASSERT_EQ(presenter->home(), PanelHome::Tray);
    EXPECT_TRUE(tray.isVisible());
    EXPECT_EQ(viewsMade, 0);
    EXPECT_FALSE(presenter->panelVisible());

    presenter->present();
    EXPECT_EQ(viewsMade, 1);
    EXPECT_TRUE(presenter->panelVisible());
    EXPECT_TRUE(viewIn(presenter->popup()));
    presenter->popup().close();
    EXPECT_FALSE(presenter->panelVisible());
    presenter->present();
    // Closing the pop-up keeps the view, so the second opening does not call the factory again.
    EXPECT_EQ(viewsMade, 1);
    EXPECT_TRUE(presenter->panelVisible());
    presenter->popup().close();
}

TEST_F(PanelPresenterTest, TheIconIsMadeOnlyOnceATrayIsThere)
{
    presenter->update(0ms);
    presenter->update(3000ms);
    // Asking for the panel without a tray leads to the window and must not create the icon either.
    presenter->present();
    ASSERT_EQ(presenter->home(), PanelHome::Window);
    EXPECT_EQ(iconRequests, 0);
    EXPECT_FALSE(tray.isVisible());

    trayAvailable = true;
    presenter->update(4000ms);
    EXPECT_EQ(presenter->home(), PanelHome::Tray);
    // How often the presenter asks for the icon is left open; what counts is that it asked once a
    // tray was there.
    EXPECT_GE(iconRequests, 1);
    EXPECT_TRUE(tray.isVisible());
    EXPECT_FALSE(presenter->window().isVisible());
}

class WaylandPanelPresenterTest : public PanelPresenterTest {
protected:
    // Set in the constructor because SetUp() already passes placement to the presenter; in the
    // body of a test it would come too late.
    WaylandPanelPresenterTest() { placement = app::PanelPlacement::OwnWindow; }
};

TEST_F(WaylandPanelPresenterTest, TheIconOpensThePanelInItsOwnWindowWhichClosesWithoutQuitting)
{
    trayAvailable = true;
    presenter->update(0ms);
    ASSERT_EQ(presenter->home(), PanelHome::Tray);

    presenter->toggleFromTray();
    menubar::PanelWindow& window = presenter->window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vandril Companion"));
    EXPECT_TRUE(viewIn(window));
    EXPECT_FALSE(presenter->popup().isVisible());
    // A second click closes it again.
    presenter->toggleFromTray();
    EXPECT_FALSE(window.isVisible());

    // Opens although no time has passed since the click that closed it: closing by the icon itself
    // does not hold back the next click.
    presenter->toggleFromTray();
    ASSERT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());
    // With a tray the icon remains as the way back, so closing the window does not quit as it does
    // on a desktop without one.
    EXPECT_EQ(triggered.value(QStringLiteral("quit")), 0);

    presenter->present();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(presenter->popup().isVisible());
    window.close();
}

} // namespace
} // namespace vandril::test
