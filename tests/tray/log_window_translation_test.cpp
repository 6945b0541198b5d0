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
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <memory>
#include <optional>

namespace vandril::test {
namespace {

using namespace Qt::StringLiterals;

// Builds the log window around its real content view, with actions that do nothing. A test
// installs the pseudo-translation before it calls open(), so that the texts made there go through
// it.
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
                        // The file is named after the number of the source, so a source with the
                        // value 0 reads logs/0.log. The tests that write or remove a log build the
                        // name in the same way.
                        return home.file(u"logs/%1.log"_s.arg(static_cast<int>(source)));
                    },
                    std::move(actions), &clock);
                // A running server gives the view a status line with text in it, which then has to
                // be translated and fit like the rest.
                service::ServiceState running;
                running.installed = true;
                running.running = true;
                running.port = 8080;
                view->setServerStatus(menubar::statusLine(running).text);
                return view;
            },
            preferences);
        controller->show();
        // The first turn carries out the scheduled show(); the second lets events posted
        // meanwhile, such as layout requests, run before a test looks at the window.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return controller->window();
    }

    // The view was given the address of clock and the controller uses preferences, so the window
    // goes while both still exist.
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

TEST_F(LogWindowTranslation, EveryTextOfTheContentIsTranslated)
{
    const PseudoTranslation pseudo;
    ASSERT_TRUE(pseudo.loaded());
    QWidget* window = open();
    ASSERT_NE(window, nullptr);
    // No exceptions here, unlike for the dialog with Qt's own Cancel button: each text found in
    // this window has to be translated.
    const QStringList untranslated = untranslatedTexts(window);
    EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(u'\n'));
}

// What shows only later: the paused state and its way back, a filter that
// matches nothing, and the notice of a file that went away.
TEST_F(LogWindowTranslation, WhatTheContentSaysLaterIsTranslatedToo)
{
    const PseudoTranslation pseudo;
    ASSERT_TRUE(pseudo.loaded());
    QByteArray lines;
    for (int i = 0; i < 3000; ++i)
        lines += "plain line " + QByteArray::number(i) + '\n';
    home.write(u"logs/%1.log"_s.arg(static_cast<int>(logs::LogTailer::Source::server)), lines);
    QWidget* window = open();
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<logs::LogViewerView*>();
    ASSERT_NE(view, nullptr);
    QPlainTextEdit* text = view->textView().textView();
    ASSERT_TRUE(waitUntil([&] { return text->toPlainText().contains(u"plain line 2999"_s); }));

    // Scroll only once the view has finished changing its text, so that the move to the top stands
    // on its own and is not mixed up with an update.
    ASSERT_TRUE(waitUntil([&] { return !view->textView().coordinator().isMutating(); }));
    text->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return !view->isFollowing(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->jumpButton()->isVisible());
    QStringList untranslated = untranslatedTexts(window);
    EXPECT_TRUE(untranslated.isEmpty()) << "paused:\n" << qPrintable(untranslated.join(u'\n'));

    // The lines all read "plain line" and a number, so this filter leaves none and the empty state
    // appears.
    view->setSearchText(u"no line says this"_s);
    ASSERT_TRUE(waitUntil([&] { return view->emptyStateLabel()->isVisible(); }));
    untranslated = untranslatedTexts(window);
    EXPECT_TRUE(untranslated.isEmpty()) << "filtered:\n" << qPrintable(untranslated.join(u'\n'));

    // The filter goes first, so that it cannot keep the notice out of the text.
    view->setSearchText(QString());
    ASSERT_TRUE(QFile::remove(home.file(u"logs/%1.log"_s.arg(static_cast<int>(logs::LogTailer::Source::server)))));
    // Each poll moves the fake clock on by 500 ms, since without that no time passes for the view
    // and the missing file would go unnoticed. The dash tells the notice from the log lines, which
    // have none.
    const auto noticeShown = [&] {
        clock.advance(std::chrono::milliseconds(500));
        const QStringList shown = text->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        return !shown.isEmpty() && shown.constLast().contains(u'\u2014');
    };
    ASSERT_TRUE(waitUntil(noticeShown));
    const QString notice = text->toPlainText().split(u'\n', Qt::SkipEmptyParts).constLast();
    EXPECT_TRUE(isPseudoTranslated(notice)) << qPrintable(notice);
}

TEST_F(LogWindowTranslation, NothingIsCutOffInEnglishOrTranslated)
{
    inEnglishAndTranslated([this](bool) {
        QWidget* window = open();
        // A failed ASSERT returns from the lambda only, not from the whole test.
        ASSERT_NE(window, nullptr);
        // At its smallest, where texts are the most likely to run out of room.
        window->resize(window->minimumSize());
        QCoreApplication::processEvents();
        const QStringList cutOff = cutOffTexts(window);
        EXPECT_TRUE(cutOff.isEmpty()) << qPrintable(cutOff.join(u'\n'));
        // The window goes before the next run, so that each language gets a window built from
        // scratch.
        controller.reset();
    });
}

} // namespace
} // namespace vandril::test
