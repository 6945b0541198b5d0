// The panel under the pseudo-translation: in each state it can be in, every
// text it shows or tells a screen reader went through the translation, and
// none is cut off once the texts are as long as a wordier language makes
// them.

#include "fake_clock.h"
#include "menubar/menu_bar_panel.h"
#include "menubar/menu_bar_view.h"
#include "menubar/panel_actions.h"
#include "menubar/panel_window.h"
#include "menubar/removal_alert.h"
#include "pseudo_translation.h"
#include "service/service_state.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPixmap>

#include <functional>
#include <memory>

namespace vandril::test {
namespace {

// Texts the service layer hands the panel, translated there; here any text
// of the template stands in for them.
QString translatedElsewhere()
{
    // Looked up at each call, so the text follows the translator in place at that moment. A text
    // kept from an earlier call would stay in that call's language and count as untranslated.
    return QCoreApplication::translate("StopNotice", "Open the panel to start it again, or view the logs to see why.");
}

// The flags default to false, so a case names only as many as it needs: "installing" ends in
// false, true, true, which is stop hidden, set-up shown and actions disabled.
struct PanelCase {
    const char* name;
    service::ServiceState state;
    // What the application's actions offer in that state.
    bool stopShown = false;
    bool setUpShown = false;
    bool busy = false;
};

// Each state is a copy of an earlier one with a few fields changed, so a change to an early state
// carries into those copied from it: a new port in running also reaches stopped and masked.
std::vector<PanelCase> panelCases()
{
    service::ServiceState running;
    running.installed = true;
    running.running = true;
    running.port = 8080;
    service::ServiceState stopped = running;
    stopped.running = false;
    stopped.lastError = translatedElsewhere();
    service::ServiceState masked = stopped;
    // The copy brings along the error of the stopped state; cleared, so that this case shows the
    // masked state by itself.
    masked.lastError.clear();
    masked.masked = true;
    service::ServiceState overridden = running;
    overridden.overriddenBy = translatedElsewhere();
    overridden.settingsError = translatedElsewhere();
    service::ServiceState notResponding = running;
    notResponding.responding = false;
    service::ServiceState updating = running;
    updating.working = true;
    service::ServiceState silentManager = running;
    silentManager.managerAnswers = false;
    // Starts from a fresh state, not a copy of running, so nothing set for an installed service
    // leaks into the two cases without one.
    service::ServiceState notInstalled;
    notInstalled.port = 8080;
    service::ServiceState installing = notInstalled;
    installing.working = true;
    return {
        {"running", running, true},
        {"stopped, with an error", stopped},
        {"masked", masked},
        {"overridden, settings not saved", overridden, true},
        {"not responding", notResponding, true},
        {"updating", updating, true, false, true},
        {"service manager silent", silentManager, true},
        {"not installed", notInstalled, false, true},
        {"installing", installing, false, true, true},
    };
}

class PanelTranslation : public ::testing::Test {
protected:
    void build(const PanelCase& c)
    {
        const auto make = [this](bool checkable = false) {
            // Owned by the fixture and not by the panel, so the actions outlive each panel that
            // uses them; those of earlier states pile up until the test ends.
            auto* action = new QAction(&actionOwner);
            action->setCheckable(checkable);
            return action;
        };
        menubar::PanelActions actions;
        actions.openAppWindow = make();
        actions.openWindowAtLaunch = make(true);
        actions.openInBrowser = make();
        actions.viewLogs = make();
        actions.startService = make();
        actions.stopService = make();
        actions.setUpService = make();
        actions.uninstallService = make();
        actions.startAtLogin = make(true);
        actions.checkForUpdates = make();
        actions.quit = make();
        actions.changePort = [](int) {};
        actions.stopService->setVisible(c.stopShown);
        // Start and stop are never offered together: start is visible whenever stop is not, also
        // in the cases where nothing is installed.
        actions.startService->setVisible(!c.stopShown);
        actions.startService->setEnabled(!c.busy);
        actions.stopService->setEnabled(!c.busy);
        actions.setUpService->setVisible(c.setUpShown);
        actions.setUpService->setEnabled(!c.busy);
        actions.viewLogs->setVisible(c.state.installed);
        actions.uninstallService->setVisible(c.state.installed);

        QPixmap mark(28, 28);
        mark.fill(Qt::gray);
        menubar::HeaderFacts facts{QIcon(mark), QStringLiteral("0.1.0"), QStringLiteral("1"),
                                   QStringLiteral("systemd")};
        view = new menubar::MenuBarView(c.state, actions, clock, facts);
        view->setServerAddress(QStringLiteral("http://127.0.0.1:8080"));
        panel = std::make_unique<menubar::MenuBarPanel>(view, clock);
        // The position ignores the size the panel asks for, so the placement is the same in every
        // state.
        panel->showAt([](QSize) { return QPoint(0, 0); });
        // Lets pending show and layout events run, since the checks measure the widgets as laid
        // out.
        QCoreApplication::processEvents();
    }

    // Runs `check` on the panel shown in each state in turn.
    void inEveryState(const std::function<void()>& check)
    {
        // The cases are made anew on each call, after the caller has chosen the language, so their
        // texts match the panel's.
        for (const PanelCase& c : panelCases()) {
            SCOPED_TRACE(c.name);
            build(c);
            check();
            // Ends this state's panel before the next is built, so each check sees a panel that
            // started in its state, not one that was updated into it.
            panel.reset();
        }
    }

    // Members are destroyed in reverse order: a panel left over by a failed test goes before the
    // actions and the clock it was given.
    FakeClock clock;
    QObject actionOwner;
    menubar::MenuBarView* view = nullptr;
    std::unique_ptr<menubar::MenuBarPanel> panel;
};

TEST_F(PanelTranslation, EveryTextInEveryStateIsTranslated)
{
    // Must exist before the first build() and last through all states, as the texts are looked up
    // while the cases and panels are made.
    const PseudoTranslation pseudo;
    ASSERT_TRUE(pseudo.loaded());
    inEveryState([this] {
        const QStringList untranslated = untranslatedTexts(panel.get());
        EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(u'\n'));
    });
}

TEST_F(PanelTranslation, NothingIsCutOffInAnyStateInEnglishOrTranslated)
{
    inEnglishAndTranslated([this](bool) {
        inEveryState([this] {
            const QStringList cutOff = cutOffTexts(panel.get());
            EXPECT_TRUE(cutOff.isEmpty()) << qPrintable(cutOff.join(u'\n'));
        });
    });
}

// Without a tray the panel lives in a window of its own.
TEST_F(PanelTranslation, ItsWindowWithoutATrayIsTranslatedAndNothingIsCutOff)
{
    inEnglishAndTranslated([this](bool translated) {
        // The first case is "running"; the other states are covered by the tests above, and here
        // only the window around the view differs.
        build(panelCases().front());
        menubar::PanelWindow window;
        window.adopt(view);
        window.present();
        QCoreApplication::processEvents();
        // In the English pass no text has gone through the pseudo-translation, so this check would
        // fail for all of them.
        if (translated) {
            const QStringList untranslated = untranslatedTexts(&window);
            EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(u'\n'));
        }
        const QStringList cutOff = cutOffTexts(&window);
        EXPECT_TRUE(cutOff.isEmpty()) << qPrintable(cutOff.join(u'\n'));
        // Hands the view back from the window to the panel before either is destroyed; the window
        // is a local and goes only when this pass returns.
        panel->adoptView();
        panel.reset();
    });
}

TEST(RemovalAlertTranslation, TheQuestionAndItsButtonsAreTranslatedAndFit)
{
    inEnglishAndTranslated([](bool translated) {
        // Made inside the pass, so that its texts are looked up in that pass's language.
        const menubar::RemovalAlert alert = menubar::makeRemovalAlert();
        const std::unique_ptr<QMessageBox> box(alert.box);
        // Shown without exec(), which would block in an event loop of its own until someone
        // pressed a button.
        box->show();
        QCoreApplication::processEvents();
        if (translated) {
            const QStringList untranslated = untranslatedTexts(box.get());
            EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(u'\n'));
        }
        const QStringList cutOff = cutOffTexts(box.get());
        EXPECT_TRUE(cutOff.isEmpty()) << qPrintable(cutOff.join(u'\n'));
    });
}

} // namespace
} // namespace vandril::test
