/*
 * Runs the whole log window over files in a temporary home: a test writes bytes to a log, the
 * tailer polls them in, and the shown text, labels and buttons are checked. Confirming, clearing,
 * archiving, revealing and warning are callbacks that record their calls or answer from fixture
 * members. Files have to exist before build if the first load is to find them. Rendering waits for
 * the event loop, so tests process events or wait for a condition before they look at the text.
 */
#include "logs/log_viewer_view.h"
#include "platform/clock.h"

#include "logs/log_display.h"
#include "logs/log_parser.h"

#include "test_support.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace vandril;
using namespace vandril::logs;
using namespace vandril::test;
using namespace Qt::StringLiterals;

namespace {

// A coroutine the test finishes by hand, standing in for a slow archive.
class PendingArchive final : public QObject {
    Q_OBJECT
public:
    // The error is stored before the signal goes out, because the waiting coroutine reads it as
    // soon as it resumes. std::nullopt stands for success.
    void finish(std::optional<QString> error)
    {
        m_error = std::move(error);
        Q_EMIT finished();
    }
    // The destination is taken by value, since a reference could dangle once the coroutine is
    // suspended. A QCoro task runs at once up to its first wait, so destinations is filled before
    // the caller gets the task back.
    QCoro::Task<std::optional<QString>> wait(QString destination)
    {
        destinations << destination;
        // The object may be destroyed while the coroutine is suspended. The guard is checked after
        // the wait, so m_error is not read from a dead object and the task ends without an error.
        QPointer<PendingArchive> self(this);
        co_await qCoro(this, &PendingArchive::finished);
        co_return self ? m_error : std::nullopt;
    }
    QStringList destinations;

Q_SIGNALS:
    void finished();

private:
    std::optional<QString> m_error;
};

class LogViewerViewTest : public ::testing::Test {
protected:
    // The callbacks read destination and confirm when they are called, not when they are set up,
    // so a test can change the answers between two clicks on the same view.
    void SetUp() override
    {
        actions.reveal = [this](const QString& path) { revealed << path; };
        actions.chooseArchiveDestination = [this] { return destination; };
        actions.archive = [this](QString where) { return pending.wait(std::move(where)); };
        // Besides counting, this really empties the server log, so the tailer afterwards works
        // with a file that has shrunk to zero bytes.
        actions.clearLogs = [this] {
            ++clears;
            QFile(serverLog()).resize(0);
        };
        actions.confirmClear = [this] { return confirm; };
        actions.warn = [this](const QString& message, const QString& text) { warnings << message + u" | "_s + text; };
    }

    // Comes after the test has written its files, because the view picks its source and starts
    // reading on its own from here on.
    void build()
    {
        view = std::make_unique<LogViewerView>(
            [this](LogTailer::Source source) {
                // The server log lives under data/logs, while the other sources share the logs
                // folder and take their file name from the raw value, as in logs/stdout.log.
                return home.file(source == LogTailer::Source::server ? u"data/logs/server.log"_s
                                                                     : u"logs/%1.log"_s.arg(rawValue(source)));
            },
            actions, &clock);
        // A short interval keeps the waits brief. Tests that need an exact moment call poll
        // themselves.
        view->tailer().setPollInterval(std::chrono::milliseconds(20));
        view->resize(900, 560);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    [[nodiscard]] QString serverLog() const { return home.file(u"data/logs/server.log"_s); }
    // Creates the folder and the file when they are missing, so appending an empty array is a way
    // to make an empty log. The file is closed on return, which flushes the bytes for the next
    // poll.
    void append(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(serverLog()).path());
        QFile file(serverLog());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }
    [[nodiscard]] QString text() const { return view->textView().textView()->toPlainText(); }
    // Lets queued work run without waiting for the next poll.
    static void turn() { QCoreApplication::processEvents(); }

    // As a reader would: once the lines on screen have settled. The view
    // ignores the scroll notifications of its own updates, which end one
    // turn after the update.
    void scrollToTop()
    {
        QScrollBar* bar = view->textView().textView()->verticalScrollBar();
        ASSERT_TRUE(waitUntil([&] { return !view->textView().coordinator().isMutating(); }));
        bar->setValue(0);
    }

    TempHome home;
    platform::SystemClock clock;
    LogViewerActions actions;
    PendingArchive pending;
    std::optional<QString> destination;
    bool confirm = true;
    int clears = 0;
    QStringList revealed;
    QStringList warnings;
    // Declared last and so destroyed first: its callbacks use the members above, and a running
    // archive waits on pending.
    std::unique_ptr<LogViewerView> view;
};

} // namespace

TEST_F(LogViewerViewTest, EmptyStatesAndTheSearchField)
{
    build();
    ASSERT_TRUE(waitUntil([&] { return view->tailer().didLoadInitial(); }));
    turn();
    // A missing file shows the waiting text until something matches.
    view->setSearchText(QString());
    turn();
    // Notices have the level unknown, so this allows a notice about the missing file but no real
    // log line. An empty list passes too.
    const bool onlyNotices = std::all_of(view->tailer().lines().begin(), view->tailer().lines().end(),
                                         [](const LogLine& line) { return line.level() == LogLevel::unknown; });
    ASSERT_TRUE(onlyNotices);
    view->setSearchText(u"nothing like this"_s);
    turn();
    EXPECT_TRUE(view->emptyStateLabel()->isVisible());
    EXPECT_EQ(view->emptyStateLabel()->text(), u"No lines match this filter."_s);
    EXPECT_TRUE(view->clearSearchButton()->isVisible());
    EXPECT_EQ(view->searchField()->text(), u"nothing like this"_s);

    view->clearSearchButton()->click();
    turn();
    // The button has to clear both the filter in use and the text in the field; if only one of
    // them changed, the two would disagree.
    EXPECT_EQ(view->searchText(), QString());
    EXPECT_EQ(view->searchField()->text(), QString());
    EXPECT_FALSE(view->clearSearchButton()->isVisible());
}

TEST_F(LogViewerViewTest, WaitsForOutputThenNarrowsByLevelAndText)
{
    // Appending nothing still creates the file, so this covers an existing but empty log rather
    // than a missing one.
    append(QByteArray());
    build();
    ASSERT_TRUE(waitUntil([&] { return view->tailer().didLoadInitial(); }));
    turn();
    EXPECT_TRUE(view->emptyStateLabel()->isVisible());
    EXPECT_EQ(view->emptyStateLabel()->text(), u"Waiting for log output\u2026"_s);

    append(R"({"level":30,"time":1714566896789,"msg":"GET /index.html"})"
           "\n"
           R"({"level":50,"time":1714566896790,"msg":"disk on fire"})"
           "\n");
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"disk on fire"_s); }));
    EXPECT_FALSE(view->emptyStateLabel()->isVisible());
    EXPECT_TRUE(text().contains(u"GET /index.html"_s));

    ASSERT_EQ(view->levelPicker()->count(), 5);
    EXPECT_EQ(view->levelPicker()->itemText(0), u"All levels"_s);
    view->levelPicker()->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand to act as one.
    Q_EMIT view->levelPicker()->activated(4);
    turn();
    EXPECT_EQ(view->minimumLevel(), LogLevel::error);
    EXPECT_TRUE(text().contains(u"disk on fire"_s));
    EXPECT_FALSE(text().contains(u"GET /index.html"_s));

    // Back to all levels first. With the error filter still on, the info line searched for next
    // would stay hidden whatever the text filter did.
    view->levelPicker()->setCurrentIndex(0);
    Q_EMIT view->levelPicker()->activated(0);
    QTest::keyClicks(view->searchField(), u"index"_s);
    turn();
    EXPECT_EQ(view->searchText(), u"index"_s);
    EXPECT_TRUE(text().contains(u"GET /index.html"_s));
    EXPECT_FALSE(text().contains(u"disk on fire"_s));
}

TEST_F(LogViewerViewTest, ABurstBecomesOneRenderPerTurn)
{
    build();
    ASSERT_TRUE(waitUntil([&] { return view->tailer().didLoadInitial(); }));
    turn();
    QByteArray burst;
    for (int i = 0; i < 10000; ++i)
        burst += R"({"level":30,"msg":"request )" + QByteArray::number(i) + "\"}\n";
    append(burst);
    // Read after the file was written but before any event is processed. From here to the turn
    // below no timer can fire, so a higher count could only come from a render made directly
    // inside a call.
    const int before = view->renderCount();
    // Several polls and filter changes inside one turn.
    view->tailer().poll();
    view->setSearchText(u"request"_s);
    append(burst);
    view->tailer().poll();
    EXPECT_EQ(view->renderCount(), before);
    turn();
    EXPECT_EQ(view->renderCount(), before + 1);
    // The second burst repeats the same numbers, so the last line read is again 9999. Seeing it at
    // the end shows that the single render used the lines as they were after both polls.
    EXPECT_TRUE(text().trimmed().endsWith(u"request 9999"_s));
}

TEST_F(LogViewerViewTest, AHugeLineIsShownCutOnceItsLineFeedArrives)
{
    append(R"({"level":30,"msg":"before"})"
           "\n");
    build();
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"before"_s); }));
    // 10 MiB without a line feed. Until the line feed comes the line is incomplete, and none of it
    // may show up in the window.
    const qsizetype huge = 10 * 1024 * 1024;
    append(R"({"level":30,"msg":")" + QByteArray(huge, 'x'));
    view->tailer().poll();
    turn();
    EXPECT_FALSE(text().contains(u"xxxx"_s));

    // Laying out the whole line would hold the window for minutes.
    append("\"}\n"
           R"({"level":30,"msg":"after"})"
           "\n");
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"after"_s); }));
    // The cut removes the closing quote and brace, so the line is no longer valid JSON and appears
    // raw. It consists of the 19 bytes before the first x, then x up to maxKeptLineBytes in total,
    // then the marker.
    const QStringList shown = text().split(u'\n');
    const auto hugeLine = std::find_if(shown.begin(), shown.end(), [](const QString& line) { return line.contains(u"xxxx"_s); });
    ASSERT_NE(hugeLine, shown.end());
    // Cut when it was read, so the window never holds the whole line; the
    // cut is said at its end, not hidden by the view's own.
    EXPECT_EQ(*hugeLine,
              QStringLiteral(R"({"level":30,"msg":")")
                  + QString(maxKeptLineBytes - qsizetype(std::strlen(R"({"level":30,"msg":")")), u'x')
                  + truncatedMarker());
    // The kept bytes and the marker together must fit the view's own limit, otherwise the view
    // would cut again and take the marker off the end.
    EXPECT_LE(hugeLine->size(), maxShownLineLength);
}

TEST_F(LogViewerViewTest, ScrollingUpPausesAndJumpToNewestResumes)
{
    QByteArray lines;
    for (int i = 0; i < 3000; ++i)
        lines += "plain line " + QByteArray::number(i) + '\n';
    append(lines);
    build();
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"plain line 2999"_s); }));
    EXPECT_EQ(view->followLabel()->text(), u"Live"_s);
    EXPECT_EQ(view->followIndicator()->toolTip(), LogViewerView::followingTooltip());
    EXPECT_FALSE(view->jumpButton()->isVisible());

    scrollToTop();
    // The view learns of the scroll through queued work, so the flag is waited for. The turn after
    // it lets the label and the button catch up.
    ASSERT_TRUE(waitUntil([&] { return !view->isFollowing(); }));
    turn();
    EXPECT_EQ(view->followLabel()->text(), u"Paused"_s);
    EXPECT_EQ(view->followIndicator()->toolTip(), LogViewerView::pausedTooltip());
    EXPECT_TRUE(view->jumpButton()->isVisible());
    EXPECT_EQ(view->jumpButton()->text(), u"Jump to Newest"_s);

    view->jumpButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view->isFollowing(); }));
    turn();
    EXPECT_EQ(view->followLabel()->text(), u"Live"_s);
    EXPECT_FALSE(view->jumpButton()->isVisible());
    // Checks the position as well as the label: resuming has to bring the reader to the end, not
    // merely say so.
    QScrollBar* bar = view->textView().textView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogViewerViewTest, ClearLeavesOneNoticeAndCancelLeavesEverything)
{
    QByteArray lines;
    for (int i = 0; i < 3000; ++i)
        lines += "old line " + QByteArray::number(i) + '\n';
    append(lines);
    build();
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"old line 2999"_s); }));
    // A reader scrolled up among the old lines.
    scrollToTop();
    ASSERT_TRUE(waitUntil([&] { return !view->isFollowing(); }));

    // The refusal comes first, so the same view and the same lines show that nothing was cleared
    // and that the reader's pause was left alone.
    confirm = false;
    view->clearButton()->click();
    turn();
    EXPECT_EQ(clears, 0);
    EXPECT_TRUE(text().contains(u"old line"_s));
    EXPECT_FALSE(view->isFollowing());

    confirm = true;
    view->clearButton()->click();
    turn();
    EXPECT_EQ(clears, 1);
    // The old lines are gone from the tailer's memory as well as from the file, and the notice
    // about clearing is the only line left.
    ASSERT_EQ(view->tailer().lines().size(), 1);
    EXPECT_TRUE(view->tailer().lines().first().message().contains(u"Logs cleared."_s));
    EXPECT_FALSE(text().contains(u"old line"_s));
    // The place the reader had scrolled to is gone: the view follows again
    // instead of saying "Paused" over a window with nothing to scroll.
    ASSERT_TRUE(waitUntil([&] { return view->isFollowing(); }));
    turn();
    EXPECT_EQ(view->followLabel()->text(), u"Live"_s);
    EXPECT_FALSE(view->jumpButton()->isVisible());
}

TEST_F(LogViewerViewTest, ArchiveDisablesTheButtonsUntilItEnds)
{
    build();
    turn();
    EXPECT_FALSE(view->archiveProgress()->isVisible());

    // Cancelled: nothing is written, the buttons come back.
    destination.reset();
    view->archiveButton()->click();
    EXPECT_TRUE(pending.destinations.isEmpty());
    EXPECT_TRUE(view->archiveButton()->isEnabled());

    destination = home.file(u"logs.zip"_s);
    view->archiveButton()->click();
    // The click returns when the archive coroutine is suspended in pending, so the busy state is
    // already visible on the next line. It lasts until finish is called.
    EXPECT_TRUE(view->isArchiving());
    EXPECT_FALSE(view->archiveButton()->isEnabled());
    EXPECT_FALSE(view->clearButton()->isEnabled());
    EXPECT_TRUE(view->archiveProgress()->isVisible());
    // No error means success, and only then is the new archive shown in its folder.
    pending.finish(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !view->isArchiving(); }));
    EXPECT_EQ(revealed, QStringList{home.file(u"logs.zip"_s)});
    EXPECT_TRUE(view->archiveButton()->isEnabled());

    // The destination is still set from the first run, so this one gets as far as the archive and
    // fails there. The failure must bring a warning and no second reveal.
    view->archiveButton()->click();
    pending.finish(u"No log files were found to archive yet."_s);
    ASSERT_TRUE(waitUntil([&] { return !view->isArchiving(); }));
    EXPECT_EQ(warnings, QStringList{u"Couldn't archive the logs | No log files were found to archive yet."_s});
    EXPECT_EQ(revealed.size(), 1);
}

TEST_F(LogViewerViewTest, OpensOnOutputWhenTheServerLogIsMissingAndFollowsAfterEverySwitch)
{
    QByteArray output;
    // i % 7 * 40 gives 0, 40 and so on up to 240 letters, so neighbouring lines wrap to different
    // heights. A scroll range guessed from the number of lines would be wrong, which puts the jump
    // to the end to the test.
    for (int i = 0; i < 2000; ++i)
        output += "17 Dec 02:13:06 - [info] output line " + QByteArray::number(i) + ' ' + QByteArray(i % 7 * 40, 'w') + '\n';
    const QString standardOutput = home.file(u"logs/stdout.log"_s);
    QDir().mkpath(QFileInfo(standardOutput).path());
    QFile file(standardOutput);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(output);
    // Closed before build, so the bytes are on disk when the view looks for a log with output.
    file.close();
    build();

    QScrollBar* bar = view->textView().textView()->verticalScrollBar();
    const auto landsFollowingAtTheEnd = [&] {
        // Let the lazy layout of the long lines catch up with the scroll range.
        for (int i = 0; i < 20; ++i)
            turn();
        EXPECT_TRUE(view->isFollowing());
        EXPECT_EQ(view->followLabel()->text(), u"Live"_s);
        EXPECT_EQ(bar->value(), bar->maximum());
    };
    // No server log was written, so the view falls back to the source that has output. The picker
    // has to show that choice too.
    EXPECT_EQ(view->tailer().source(), LogTailer::Source::stdout);
    EXPECT_TRUE(view->sourcePicker()->button(int(LogTailer::Source::stdout))->isChecked());
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"output line 1999"_s); }));
    landsFollowingAtTheEnd();

    // Over the empty server log and back.
    view->sourcePicker()->button(int(LogTailer::Source::server))->click();
    ASSERT_TRUE(waitUntil([&] { return !text().contains(u"output line"_s); }));
    turn();
    view->sourcePicker()->button(int(LogTailer::Source::stdout))->click();
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"output line 1999"_s); }));
    landsFollowingAtTheEnd();
}

TEST_F(LogViewerViewTest, MinimiseAndRestoreKeepTheLinesAndNotices)
{
    append("{\"level\":30,\"msg\":\"before\"}\n");
    build();
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"before"_s); }));
    // The notice exists only in memory and not in the log file, so it can survive being minimised
    // only if the lines are kept instead of read again from the start.
    view->tailer().appendNotice(LogTailer::rotatedNotice());
    ASSERT_TRUE(waitUntil([&] { return text().contains(LogTailer::rotatedNotice()); }));

    view->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return view->isMinimized(); }));
    // The window system hid it: no polling while minimised.
    ASSERT_TRUE(waitUntil([&] { return !view->tailer().isStarted(); }));
    append("{\"level\":30,\"msg\":\"while minimised\"}\n");
    view->showNormal();
    ASSERT_TRUE(waitUntil([&] { return text().contains(u"while minimised"_s); }));
    EXPECT_TRUE(text().contains(LogTailer::rotatedNotice())) << qPrintable(text());
    // Reading resumes where it stopped: starting over at the top of the file while keeping the
    // lines would show this one twice.
    EXPECT_EQ(text().count(u"before"_s), 1);
}

TEST_F(LogViewerViewTest, SourcePickerRevealAndVisibility)
{
    build();
    turn();
    // Here neither log file exists, so there is no output to fall back on and the view stays with
    // the server log.
    EXPECT_EQ(view->pathLabel()->toolTip(), serverLog());
    QAbstractButton* stdoutSegment = view->sourcePicker()->button(int(LogTailer::Source::stdout));
    ASSERT_NE(stdoutSegment, nullptr);
    EXPECT_EQ(stdoutSegment->text(), u"Std Out"_s);
    stdoutSegment->click();
    turn();
    EXPECT_EQ(view->tailer().source(), LogTailer::Source::stdout);
    EXPECT_EQ(view->pathLabel()->toolTip(), home.file(u"logs/stdout.log"_s));

    view->revealButton()->click();
    // Reveal follows the source picked last, not the one the window opened with.
    EXPECT_EQ(revealed, QStringList{home.file(u"logs/stdout.log"_s)});
    EXPECT_EQ(view->revealButton()->text(), u"Show in Folder"_s);

    // A hidden window does not poll.
    EXPECT_TRUE(view->tailer().isStarted());
    view->hide();
    // Checked without a turn: polling stops and starts within the hide and show calls themselves,
    // not on a later event.
    EXPECT_FALSE(view->tailer().isStarted());
    view->show();
    EXPECT_TRUE(view->tailer().isStarted());
}

#include "log_viewer_view_test.moc"
