// The log window under the pseudo-translation: its title, its dialogs and
// its content went through the translation, and nothing in it is cut off
// once the texts are as long as a wordier language makes them.

#include "fake_clock.h"
#include "logs/log_viewer_view.h"
#include "menubar/panel_rules.h"
#include "pseudo_translation.h"
#include "service/service_state.h"
#include "test_support.h"
#include "tray/log_viewer_content.h"
#include "tray/log_viewer_window_controller.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <memory>
#include <optional>

namespace vandril::test {
namespace {

using namespace Qt::StringLiterals;

class LogWindowTranslation : public ::testing::Test {
protected:
    // The window as the application opens it, over log files of a test home.
    QWidget* open()
    {
        controller = std::make_unique<app::LogViewerWindowController>(
            [this] {
                logs::LogViewerActions actions;
                actions.reveal = [](const QString&) {};
                actions.chooseArchiveDestination = [] { return std::nullopt; };
                actions.clearLogs = [] {};
                actions.confirmClear = [] { return false; };
                actions.warn = [](const QString&, const QString&) {};
                auto* view = new logs::LogViewerView(
                    [this](logs::LogTailer::Source source) {
                        return home.file(u"logs/%1.log"_s.arg(static_cast<int>(source)));
                    },
                    std::move(actions), &clock);
                service::ServiceState running;
                running.installed = true;
                running.running = true;
                running.port = 8080;
                view->setServerStatus(menubar::statusLine(running).text);
                return view;
            },
            preferences);
        controller->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return controller->window();
    }

    void TearDown() override { controller.reset(); }

    TempHome home;
    FakeClock clock;
    MemoryPreferences preferences;
    std::unique_ptr<app::LogViewerWindowController> controller;
};

TEST_F(LogWindowTranslation, ItsTitleAndDialogsAreTranslated)
{
    const PseudoTranslation pseudo;
    ASSERT_TRUE(pseudo.loaded());
    QWidget* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(isPseudoTranslated(window->windowTitle())) << qPrintable(window->windowTitle());

    const std::unique_ptr<QMessageBox> clear = app::makeClearConfirmation();
    // The standard Cancel button is Qt's own, translated by Qt's catalogue.
    const QStringList untranslated = untranslatedTexts(clear.get(), {u"Cancel"_s, u"&Cancel"_s});
    EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(u'\n'));

    const std::unique_ptr<QFileDialog> archive = app::makeArchiveDialog(home.path(), u"2027-01-05-000000"_s);
    EXPECT_TRUE(isPseudoTranslated(archive->windowTitle())) << qPrintable(archive->windowTitle());
    ASSERT_FALSE(archive->nameFilters().isEmpty());
    EXPECT_TRUE(isPseudoTranslated(archive->nameFilters().constFirst()));
}

// The content's texts come from the log viewer's own files, whose strings are
// wrapped separately; turn this on (drop DISABLED_) once they are.
TEST_F(LogWindowTranslation, DISABLED_EveryTextOfTheContentIsTranslated)
{
    const PseudoTranslation pseudo;
    ASSERT_TRUE(pseudo.loaded());
    QWidget* window = open();
    ASSERT_NE(window, nullptr);
    const QStringList untranslated = untranslatedTexts(window);
    EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(u'\n'));
}

TEST_F(LogWindowTranslation, NothingIsCutOffInEnglishOrTranslated)
{
    inEnglishAndTranslated([this](bool) {
        QWidget* window = open();
        ASSERT_NE(window, nullptr);
        // At its smallest, where texts are the most likely to run out of room.
        window->resize(window->minimumSize());
        QCoreApplication::processEvents();
        const QStringList cutOff = cutOffTexts(window);
        EXPECT_TRUE(cutOff.isEmpty()) << qPrintable(cutOff.join(u'\n'));
        controller.reset();
    });
}

} // namespace
} // namespace vandril::test
