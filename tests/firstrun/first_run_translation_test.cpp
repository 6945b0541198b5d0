// The first-run sheet under the pseudo-translation: in each of its forms,
// every text it shows or tells a screen reader went through the
// translation, and none is cut off once the texts are as long as a wordier
// language makes them.

#include "firstrun/first_run_sheet.h"
#include "firstrun/first_run_view.h"
#include "pseudo_translation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <memory>

namespace vandril::test {
namespace {

// One form of the sheet: how it is opened, and what then happens to it. The rows below fill the
// members by position, so their order matters.
struct SheetCase {
    const char* name;
    bool serverReady;
    bool trayShown;
    // The service's changes after the sheet opened, as (running, working).
    std::vector<std::pair<bool, bool>> changes;
};

// The first three rows are checked as they open. The last two open ready and reach their form
// through later changes, the last one by way of (false, false) and then (false, true).
const SheetCase kSheetCases[] = {
    {"running, tray shown", true, true, {}},
    {"running, panel in a window", true, false, {}},
    {"no answer in time", false, true, {}},
    {"stopped after running", true, true, {{false, false}}},
    {"starting again", true, true, {{false, false}, {false, true}}},
};

class SheetTranslation : public ::testing::Test {
protected:
    // Builds one form and keeps its window and sheet in the fixture. The returned pointer is good
    // until TearDown, which has to run before the next case is opened.
    QDialog* open(const SheetCase& c)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        window->show();
        // A new pixmap holds undefined pixels until it is filled.
        QPixmap glyph(18, 18);
        glyph.fill(Qt::gray);
        firstrun::FirstRunSheetContent content;
        content.serverReady = c.serverReady;
        content.serverAddress = QStringLiteral("http://127.0.0.1:8080");
        content.menuBarIcon = QIcon(glyph);
        content.trayShown = c.trayShown;
        firstrun::FirstRunViewActions actions;
        actions.openInBrowser = [] {};
        actions.viewLogs = [] {};
        actions.dismiss = [] {};
        sheet = firstrun::attachFirstRunSheet(window.get(), content, std::move(actions));
        // Lets the sheet settle in its opening form first, so that the changes reach a sheet
        // already on show, as they would in use.
        QCoreApplication::processEvents();
        auto* view = sheet->findChild<firstrun::FirstRunView*>();
        for (const auto& [running, working] : c.changes)
            view->showService(running, working);
        QCoreApplication::processEvents();
        return sheet;
    }

    // Runs by hand after each case and once more from the framework. The second run does no harm:
    // the QPointer is null by then, and so is the window.
    void TearDown() override
    {
        delete sheet.data();
        window.reset();
    }

    std::unique_ptr<QWidget> window;
    QPointer<QDialog> sheet;
};

TEST_F(SheetTranslation, EveryTextOfEveryFormIsTranslated)
{
    // Has to be in place before the first sheet is opened and to outlive the last one.
    const PseudoTranslation pseudo;
    ASSERT_TRUE(pseudo.loaded());
    for (const SheetCase& c : kSheetCases) {
        SCOPED_TRACE(c.name);
        QDialog* shown = open(c);
        ASSERT_TRUE(shown->isVisible());
        const QStringList untranslated = untranslatedTexts(shown);
        EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(u'\n'));
        TearDown();
    }
}

TEST_F(SheetTranslation, NothingIsCutOffInEnglishOrTranslated)
{
    // The sheets are opened inside the callback, so their texts are made in the language under
    // test.
    inEnglishAndTranslated([this](bool) {
        for (const SheetCase& c : kSheetCases) {
            SCOPED_TRACE(c.name);
            const QStringList cutOff = cutOffTexts(open(c));
            EXPECT_TRUE(cutOff.isEmpty()) << qPrintable(cutOff.join(u'\n'));
            TearDown();
        }
    });
}

} // namespace
} // namespace vandril::test
