// Every text of the log window readable on the light, GNOME dark and KDE
// dark palettes, measured after the palette changed under the open window.

#include "logs/log_viewer_view.h"

#include "desktop_palettes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <iostream>
#include <memory>

using namespace vandril;
using namespace vandril::logs;
using namespace vandril::test;
using namespace Qt::StringLiterals;

namespace {

// The palette belongs to the whole application, so a test that changes it has to put it back for
// the tests that run after it in the same process.
class LogWindowContrast : public ::testing::Test {
protected:
    // The view is destroyed first, so restoring the palette no longer has a window to update.
    void TearDown() override
    {
        view.reset();
        QApplication::setPalette(saved);
    }

    TempHome home;
    platform::SystemClock clock;
    // Read while the fixture is constructed, before the test body sets the first desktop palette.
    QPalette saved = QApplication::palette();
    std::unique_ptr<LogViewerView> view;
};

// The colour the line holding `text` is drawn in.
QColor lineColour(const QPlainTextEdit* edit, const QString& text)
{
    // The first block containing the text wins, and its first fragment stands for the line, so
    // each text searched for should occur in one line only. A block that matched is not empty, so
    // it has a fragment to read.
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
        if (block.text().contains(text))
            return block.begin().fragment().charFormat().foreground().color();
    // A miss fails the test without stopping it; the caller goes on with an invalid colour.
    ADD_FAILURE() << "no line " << qPrintable(text);
    return {};
}

TEST_F(LogWindowContrast, EveryTextStandsOutOnEachDesktopPalette)
{
    // One record for each level from 10 to 50 and a last line with none, so every colour sampled
    // below has a line to be read from. The last line is also the one waited for.
    home.write(u"data/logs/server.log"_s,
               R"({"level":10,"time":1714566896789,"msg":"trace line"})"
               "\n"
               R"({"level":20,"time":1714566896789,"msg":"debug line"})"
               "\n"
               R"({"level":30,"time":1714566896789,"msg":"info line"})"
               "\n"
               R"({"level":40,"time":1714566896789,"msg":"warn line"})"
               "\n"
               R"({"level":50,"time":1714566896789,"msg":"error line"})"
               "\n"
               "a line without a level\n");
    view = std::make_unique<LogViewerView>([this](LogTailer::Source) { return home.file(u"data/logs/server.log"_s); },
                                           LogViewerActions{}, &clock);
    view->resize(900, 560);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QPlainTextEdit* edit = view->textView().textView();
    ASSERT_TRUE(waitUntil([&] { return edit->toPlainText().contains(u"a line without a level"_s); }));
    view->setServerStatus(u"Running on port 8080"_s);

    QString table;
    for (const DesktopPalette& desktop : desktopPalettes()) {
        QApplication::setPalette(desktop.palette);
        // Lets the palette change reach the open window before it is grabbed. Without it the
        // picture and the line colours could still belong to the palette before.
        QCoreApplication::processEvents();
        const QImage rendered = view->grab().toImage();
        // Backgrounds are measured in the picture, but text colours come from palettes and
        // character formats, since the edge pixels of drawn glyphs are blended with what lies
        // behind them.
        const QColor base = backgroundOf(rendered, view.get(), edit->viewport());
        // The Active group is named outright, so the colour does not depend on whether the window
        // happens to have the focus.
        const auto windowText = [](const QWidget* widget) {
            return widget->palette().color(QPalette::Active, QPalette::WindowText);
        };
        const auto buttonText = [](const QWidget* widget) {
            return widget->palette().color(QPalette::Active, QPalette::ButtonText);
        };
        QList<TextSample> samples{
            {u"TRACE"_s, lineColour(edit, u"trace line"_s), base},
            {u"DEBUG"_s, lineColour(edit, u"debug line"_s), base},
            {u"INFO"_s, lineColour(edit, u"info line"_s), base},
            {u"WARN"_s, lineColour(edit, u"warn line"_s), base},
            {u"ERROR"_s, lineColour(edit, u"error line"_s), base},
            {u"no level"_s, lineColour(edit, u"a line without a level"_s), base},
            {u"empty state"_s, windowText(view->emptyStateLabel()), base},
            {view->followLabel()->text(), windowText(view->followLabel()),
             backgroundOf(rendered, view.get(), view->followLabel())},
            {u"filter placeholder"_s, view->searchField()->palette().color(QPalette::Active, QPalette::PlaceholderText),
             backgroundOf(rendered, view.get(), view->searchField()->parentWidget())},
            {u"find placeholder"_s,
             view->textView().findField()->palette().color(QPalette::Active, QPalette::PlaceholderText), base},
            {u"log path"_s, windowText(view->pathLabel()), backgroundOf(rendered, view.get(), view->pathLabel())},
            {u"server status"_s, windowText(view->fileBar()->serverStatusLabel()),
             backgroundOf(rendered, view.get(), view->fileBar()->serverStatusLabel())},
        };
        // A button's background is one pixel near its left edge at half its height: (4, 15) for a
        // button 30 high.
        for (QPushButton* button : {view->revealButton(), view->archiveButton(), view->clearButton()})
            samples.append({button->text(), buttonText(button),
                            pixelUnder(rendered, view.get(), button, QPoint(4, button->height() / 2))});
        // Collected over the palettes and printed once after the loop, so their figures can be
        // compared side by side.
        table += expectReadable(desktop.name, samples);
    }
    std::cout << qPrintable(table);
}

} // namespace
