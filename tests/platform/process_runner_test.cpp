/*
 * Launches real tools, mostly /bin/sh scripts, through SystemProcessRunner and compares the text
 * and status that come back. Most tests go through runScript or runTool, which start one run and
 * wait for its task. The tests on concurrency and on counting hold one runner themselves, because
 * they look at it while runs are still going. joinProcessOutput is tested alone on raw bytes, and
 * the later script cases expect the same joining and decoding from whole runs. The scripts rely on
 * POSIX shell behaviour, and one test reads /proc.
 */
#include "platform/process_runner.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vandril::platform {
namespace {

// The outer wait of 60 s is longer than the default 30 s time-out, so a stuck tool meets the
// runner's own limit first. If no result arrives at all, the fallback status -999 matches no
// expected result here, so the comparison fails visibly.
ProcessResult runTool(const QString& path, const QStringList& arguments, std::chrono::milliseconds timeout = 30s)
{
    SystemProcessRunner runner;
    return test::runTask(runner.run(path, arguments, timeout), 60s).value_or(ProcessResult{QStringLiteral("<no result>"), -999});
}

ProcessResult runScript(const QString& script, std::chrono::milliseconds timeout = 30s)
{
    return runTool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, timeout);
}

TEST(JoinProcessOutput, DecodesEachStreamWholeAndJoinsNonEmptyParts)
{
    struct Case {
        const char* name;
        QByteArray out;
        QByteArray err;
        QString expected;
    };
    // A stream is decoded whole or not at all: "ok\xff" yields nothing, not even its readable
    // "ok". A dropped stream then counts as empty, so no separator is added and the result is "b",
    // not "\nb". The separator goes in whenever both parts have text, even after a line feed,
    // which is why "a\n" and "b\n" give a blank line between them. The NUL case passes its length
    // because a plain literal would end at the NUL.
    const Case cases[] = {
        {"both empty", "", "", u""_s},
        {"standard output only", "a", "", u"a"_s},
        {"standard error only", "", "b", u"b"_s},
        {"both, output first", "a", "b", u"a\nb"_s},
        {"line feeds kept as written", "a\n", "b\n", u"a\n\nb\n"_s},
        {"multi-byte text", "caf\xc3\xa9 \xf0\x9f\x8e\x89", "", u"café 🎉"_s},
        {"invalid byte drops the whole stream", "ok\xff", "b", u"b"_s},
        {"cut-off sequence at the end", "a", "x\xc3", u"a"_s},
        {"overlong encoding", "\xc0\xaf", "b", u"b"_s},
        {"encoded surrogate", "\xed\xa0\x80", "b", u"b"_s},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "b", u"b"_s},
        {"both invalid", "\xff", "\xfe", u""_s},
        {"byte order mark kept", "\xef\xbb\xbfx", "", QString(QChar(0xfeff)) + u"x"_s},
        {"NUL is text", QByteArray("a\0b", 3), "", QString::fromUtf16(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joinProcessOutput(c.out, c.err), c.expected);
    }
}

TEST(SystemProcessRunner, CapturesBothStreamsSeparatelyAndTheStatus)
{
    struct Case {
        const char* name;
        QString script;
        ProcessResult expected;
    };
    // Order follows the stream, not the clock: the sleep makes sure "b" is written first, yet "a"
    // still leads. The doubled backslashes leave octal escapes for the shell's printf, so \303\251
    // becomes the two bytes of "é" and \303 alone is a cut-off sequence. A killed tool reports the
    // bare signal number, 9, not the 128 + 9 = 137 a shell would show.
    const Case cases[] = {
        {"standard output only", u"printf 'only out'"_s, {u"only out"_s, 0}},
        {"standard error only", u"printf 'Bootstrap failed: 5: Input/output error\\n' >&2; exit 5"_s,
         {u"Bootstrap failed: 5: Input/output error\n"_s, 5}},
        {"a to output, b to error", u"printf a; printf b >&2"_s, {u"a\nb"_s, 0}},
        {"error written first still comes second", u"printf b >&2; sleep 0.1; printf a"_s, {u"a\nb"_s, 0}},
        {"nothing", u"exit 3"_s, {u""_s, 3}},
        {"invalid UTF-8 on output", u"printf 'x\\377'; printf 'valid' >&2"_s, {u"valid"_s, 0}},
        {"invalid UTF-8 on error", u"printf 'valid'; printf 'x\\303' >&2"_s, {u"valid"_s, 0}},
        {"non-ASCII text", u"printf 'caf\\303\\251'"_s, {u"café"_s, 0}},
        {"ended by a signal reports the signal", u"printf before; kill -KILL $$"_s, {u"before"_s, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript(c.script), c.expected);
    }
}

TEST(SystemProcessRunner, PassesArgumentsUnchanged)
{
    // Each entry would change if a shell or a naive join and split came between: quotes,
    // expansions, a glob, separators, an empty string and a line feed.
    const QStringList arguments = {
        u"two words"_s, u"'single'"_s, u"\"double\""_s, u"$HOME"_s, u"`id`"_s, u"$(id)"_s,
        u"back\\slash"_s, u"*"_s, u""_s, u"semi;colon|pipe&"_s, u"new\nline"_s, u"ünï€😀"_s,
    };
    // printf is started directly, with no shell to blame for a change. It reuses its format until
    // the arguments run out, so each argument comes back in its own brackets and the empty one
    // still shows as "[]".
    const ProcessResult result = runTool(u"/usr/bin/printf"_s, QStringList{u"[%s]\n"_s} + arguments);
    QString expected;
    for (const QString& argument : arguments)
        expected += u'[' + argument + u"]\n"_s;
    EXPECT_EQ(result, (ProcessResult{expected, 0}));
}

TEST(SystemProcessRunner, ReportsLaunchFailuresWithStatusMinusOne)
{
    test::TempHome home;
    home.write(u"plain.txt"_s, "not a program");
    home.write(u"no-interpreter"_s, "just text, no #! line\n");
    // The execute bit gets the file past the permission check, so the launch fails later, on its
    // contents. That reason is not pinned to an exact text below.
    QFile::setPermissions(home.file(u"no-interpreter"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home.file(u"folder"_s));

    struct Case {
        const char* name;
        QString path;
        QString expectedOutput; // empty: only the prefix is checked
    };
    // A folder fails with the same reason as a file without the execute bit. The bare name "sh"
    // must fail although a shell exists, since the path is used as given.
    const Case cases[] = {
        {"missing file", u"/usr/sbin/no-such-tool-here"_s, u"Error launching /usr/sbin/no-such-tool-here: No such file or directory"_s},
        {"missing folder", u"/no/such/folder/tool"_s, u"Error launching /no/such/folder/tool: No such file or directory"_s},
        {"not executable", home.file(u"plain.txt"_s), u"Error launching "_s + home.file(u"plain.txt"_s) + u": Permission denied"_s},
        {"a folder", home.file(u"folder"_s), u"Error launching "_s + home.file(u"folder"_s) + u": Permission denied"_s},
        {"executable without a format", home.file(u"no-interpreter"_s), {}},
        {"empty path", u""_s, u"Error launching : No such file or directory"_s},
        {"bare name is not looked up in PATH", u"sh"_s, u"Error launching sh: No such file or directory"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = runTool(c.path, {u"--version"_s});
        EXPECT_EQ(result.status, -1);
        EXPECT_TRUE(result.output.startsWith(u"Error launching "_s + c.path + u": "_s)) << qPrintable(result.output);
        // Having the prefix is not enough: some reason must follow it, which matters for the case
        // without an exact text.
        EXPECT_GT(result.output.size(), (u"Error launching "_s + c.path + u": "_s).size());
        if (!c.expectedOutput.isEmpty()) {
            EXPECT_EQ(result.output, c.expectedOutput);
        }
    }
}

TEST(SystemProcessRunner, DrainsSeveralMegabytesOnBothStreams)
{
    // Standard error first: a runner that read standard output to the end
    // before looking at standard error would deadlock here.
    constexpr int kSize = 3'000'000;
    // Both %1 places take the same size. Three million bytes is far more than a pipe holds, so the
    // first writer blocks until someone reads standard error.
    const ProcessResult result = runScript(
        u"head -c %1 /dev/zero | tr '\\0' e >&2; head -c %1 /dev/zero | tr '\\0' o"_s.arg(kSize));
    EXPECT_EQ(result.status, 0);
    // The extra one is the line feed between the streams: 2 * 3,000,000 + 1 = 6,000,001. Stopping
    // here on a wrong size avoids a failure message with megabytes of text.
    ASSERT_EQ(result.output.size(), 2 * kSize + 1);
    EXPECT_EQ(result.output, QString(kSize, u'o') + u'\n' + QString(kSize, u'e'));
}

TEST(SystemProcessRunner, TerminatesOnceAtTheTimeout)
{
    struct Case {
        const char* name;
        QString script;
        std::chrono::milliseconds timeout;
        ProcessResult expected;
        // Lower bounds of 250 ms for a 300 ms time-out leave room for a timer that fires a little
        // early; 0 ms switches the bound off.
        std::chrono::milliseconds minimum;
        std::chrono::milliseconds maximum;
    };
    // exec replaces the shell with sleep, so the signal reaches the process that holds the pipes
    // and the status is 15, SIGTERM. An ignored signal stays ignored in child processes, so the
    // sleep in the second case lasts its full second. The trap case loops over short sleeps
    // because a shell runs a trap only once its foreground command has ended. Zero and negative
    // time-outs mean "terminate at once", not "no limit".
    const Case cases[] = {
        {"terminated, output so far kept", u"printf partial; exec sleep 30"_s, 300ms, {u"partial"_s, 15}, 250ms, 5s},
        // The request is sent once; a tool that ignores it runs to its end.
        {"terminate ignored", u"trap '' TERM; sleep 1; printf done"_s, 300ms, {u"done"_s, 0}, 1s, 10s},
        {"handled terminate", u"trap 'printf bye; exit 7' TERM; while :; do sleep 0.05; done"_s, 300ms, {u"bye"_s, 7}, 250ms, 5s},
        {"quick tool unaffected", u"printf fast"_s, 300ms, {u"fast"_s, 0}, 0ms, 5s},
        {"zero time-out", u"exec sleep 30"_s, 0ms, {u""_s, 15}, 0ms, 5s},
        {"negative time-out", u"exec sleep 30"_s, -1ms, {u""_s, 15}, 0ms, 5s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(runScript(c.script, c.timeout), c.expected);
        EXPECT_GE(elapsed.elapsed(), c.minimum.count());
        EXPECT_LT(elapsed.elapsed(), c.maximum.count());
    }
}

TEST(SystemProcessRunner, RunsCallsSideBySide)
{
    SystemProcessRunner runner;
    QObject context;
    std::optional<ProcessResult> first;
    std::optional<ProcessResult> second;
    QElapsedTimer elapsed;
    elapsed.start();
    // Both runs are started before anything waits, and each callback fills its own optional, so
    // either may finish first.
    QCoro::connect(runner.run(u"/bin/sh"_s, {u"-c"_s, u"sleep 0.4; printf one"_s}, 30s), &context,
                   [&first](ProcessResult result) { first = std::move(result); });
    QCoro::connect(runner.run(u"/bin/sh"_s, {u"-c"_s, u"sleep 0.4; printf two >&2; exit 1"_s}, 30s), &context,
                   [&second](ProcessResult result) { second = std::move(result); });
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    // One after the other, the two sleeps alone would take 0.4 + 0.4 = 0.8 s, which is over this
    // bound; side by side they take about 0.4 s.
    EXPECT_LT(elapsed.elapsed(), 750);
    EXPECT_EQ(*first, (ProcessResult{u"one"_s, 0}));
    EXPECT_EQ(*second, (ProcessResult{u"two"_s, 1}));
}

TEST(SystemProcessRunner, CountsRunsInFlightUntilEachToolHasExited)
{
    SystemProcessRunner runner;
    QObject context;
    bool finished = false;
    QCoro::connect(runner.run(u"/bin/sh"_s, {u"-c"_s, u"sleep 0.3"_s}, 30s), &context,
                   [&finished](const ProcessResult&) { finished = true; });
    // The event loop has not been entered since the call, so the run must be counted before run()
    // returns its task.
    EXPECT_EQ(runner.runsInFlight(), 1);
    // A tool that cannot start never counts.
    QCoro::connect(runner.run(u"/nonexistent/tool"_s, {}, 30s), &context, [](const ProcessResult&) {});
    EXPECT_EQ(runner.runsInFlight(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return runner.runsInFlight() == 0; }));
    // The count may not reach zero ahead of the result: once the wait has seen zero, the callback
    // has to have run.
    EXPECT_TRUE(finished);
}

TEST(SystemProcessRunner, KeepsTheEventLoopRunning)
{
    // The ticker shares the thread with the wait. Half a second has room for about 25 ticks of 20
    // ms; a runner that blocked the thread would leave only a few, and 10 allows for a slow
    // machine.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    ticker.start(20ms);
    EXPECT_EQ(runScript(u"sleep 0.5"_s), (ProcessResult{u""_s, 0}));
    EXPECT_GE(ticks, 10);
}

TEST(SystemProcessRunner, InheritsStandardInputEnvironmentAndFolder)
{
    qputenv("VANDRIL_RUNNER_PROBE", "inherited value");
    const ProcessResult result = runScript(u"readlink /proc/self/fd/0; printf '%s\\n' \"$VANDRIL_RUNNER_PROBE\"; pwd -P"_s);
    // Removed before the first check, so that a failing assertion cannot leave the variable set
    // for later tests.
    qunsetenv("VANDRIL_RUNNER_PROBE");
    EXPECT_EQ(result.status, 0);
    const QStringList lines = result.output.split(u'\n');
    // Three printed lines end in a line feed each, so the split gives a fourth, empty entry.
    ASSERT_EQ(lines.size(), 4) << qPrintable(result.output);
    // Same standard input as ours: not a pipe the runner made up.
    char target[256] = {};
    // readlink does not end the text with a NUL, so its returned length is what bounds the string
    // below.
    const ssize_t n = ::readlink("/proc/self/fd/0", target, sizeof target - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(lines[0], QString::fromLocal8Bit(target, n));
    EXPECT_EQ(lines[1], u"inherited value"_s);
    // pwd -P prints the folder with symbolic links resolved, so it is compared with the canonical
    // path.
    EXPECT_EQ(lines[2], QDir::current().canonicalPath());
}

} // namespace
} // namespace vandril::platform
