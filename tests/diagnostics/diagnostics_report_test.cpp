/*
 * Checks the log tail helpers, the firewall verdict, the diagnostics report and the log archive
 * without running a real system tool for the report. A report test fills a temporary home, scripts
 * the tool answers, turns both into ReportInputs through inputsFor() and runs the coroutine with
 * runTask(). The finished text is then taken apart with titles() and body(), so the expectations
 * name sections rather than positions. One ScriptedTools object usually serves both the report and
 * the service manager, which puts the launchctl, firewall, port and journal answers into a single
 * table and records the calls of both.
 */
#include "bracketing_translator.h"
#include "diagnostics/archive_with_report.h"
#include "diagnostics/diagnostics_report.h"
#include "diagnostics/firewall_verdict.h"
#include "diagnostics_fakes.h"
#include "platform/property_list.h"
#include "service/job_notes.h"
#include "service/launchctl_service_manager.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

using namespace vandril;
using namespace vandril::diagnostics;
using namespace vandril::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Numbers start at 1 and each line ends in a line feed, the last one too. numberedLines(1000)
// therefore splits into 1,001 elements, the last of them empty, and the 200-line case below
// depends on that.
QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    return text;
}

// `tools` also answers for the service manager.
ReportInputs inputsFor(const TempHome& home, platform::ProcessRunner* tools = nullptr)
{
    ReportInputs inputs;
    // The service paths hang off the temporary home, so the LaunchAgent a test writes there is the
    // one the report looks at.
    inputs.paths = service::ServicePaths(platform::Folders::forHome(home.path()));
    inputs.dataFolder = home.file(QStringLiteral("data"));
    // The port returns in section titles and verdicts further down, such as "Port bindings (HTTP
    // 8123)", so a change here has to be made there as well.
    inputs.port = 8123;
    // The manager keeps using the runner it is given here. The null default is for the test that
    // calls diskAccessReport() directly and scripts no tools.
    inputs.manager = std::make_shared<service::LaunchctlServiceManager>(
        service::LaunchctlClient(tools, QStringLiteral("/fake/launchctl"), 501));
    inputs.tools = fakeTools();
    return inputs;
}

// The place has to agree with the one ServicePaths derives from the same home: the report's Plist
// section depends on this file, and the case that leaves it out expects no such section.
void writeLaunchAgent(const TempHome& home, const QVariantMap& dictionary)
{
    home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"),
               platform::writeXmlPropertyList(dictionary).value());
}

// The report's sections by title, in order.
QStringList titles(const QString& report)
{
    QStringList found;
    // Multiline matching lets ^ and $ stand at each line of the report. Without it a header would
    // match only if it were the entire text.
    static const QRegularExpression header(QStringLiteral("^=== (.*) ===$"), QRegularExpression::MultilineOption);
    for (auto it = header.globalMatch(report); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// Returns the text between a section's header and the blank line before the next header. In "=== A
// ===\nx\n\n=== B ===\ny" the header of A takes 10 characters, the next separator is found at 11,
// and mid(10, 1) gives "x". B has no follower, so its length is -1 and the text runs to the end.
QString body(const QString& report, const QString& title)
{
    const QString header = QStringLiteral("=== %1 ===\n").arg(title);
    const qsizetype start = report.indexOf(header);
    // A marker instead of an empty string, so a section that is absent cannot pass for one with an
    // empty body.
    if (start < 0)
        return QStringLiteral("<no section>");
    const qsizetype from = start + header.size();
    // The separator is a blank line followed by "=== ", so a body may contain blank lines of its
    // own without being cut short.
    const qsizetype next = report.indexOf(QStringLiteral("\n\n=== "), from);
    return report.mid(from, next < 0 ? -1 : next - from);
}

} // namespace

// The count applies to the elements of a split at line feeds, not to visible lines. "a\nb\nc\n"
// splits into a, b, c and an empty element; the last two joined again give "c\n". In the same way
// "\n\n\n" is four empty elements, and the last two give a single line feed.
TEST(LastLines, KeepsTheLastElementsOfTheSplit)
{
    struct Case {
        const char* name;
        QString text;
        int count;
        QString expected;
    };
    const Case cases[] = {
        {"fewer lines than asked", u"a\nb"_s, 3, u"a\nb"_s},
        {"trailing line feed counts as an element", u"a\nb\nc\n"_s, 2, u"c\n"_s},
        {"exactly as many", u"a\nb"_s, 2, u"a\nb"_s},
        {"empty text", QString(), 5, QString()},
        {"leading line feed", u"\na"_s, 1, u"a"_s},
        {"only line feeds", u"\n\n\n"_s, 2, u"\n"_s},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message, since all the cases fail on the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastLines(c.text, c.count), c.expected);
    }
}

TEST(FileTail, ReadsOnlyTheEndOfAHugeLine)
{
    TempHome home;
    // A single line of 10 MiB and then a short one. A reader that went back to the start of a line
    // would have to load nearly the whole file.
    home.write(QStringLiteral("long.log"), QByteArray(10 * 1024 * 1024, 'x') + "\nlast\n");
    const std::optional<QString> tail = fileTail(home.file(QStringLiteral("long.log")));
    ASSERT_TRUE(tail.has_value());
    // The "x" before the line feed shows that the long line is cut somewhere in its middle and not
    // dropped as a whole.
    EXPECT_TRUE(tail->endsWith(u"x\nlast\n"_s));
    // One MiB is the upper limit for what comes back, about a tenth of this file.
    EXPECT_LE(tail->size(), 1024 * 1024);
    // A missing file gives no value at all, which keeps it apart from a file that exists and is
    // empty.
    EXPECT_FALSE(fileTail(home.file(QStringLiteral("missing.log"))).has_value());
}

TEST(FirewallVerdict, ReadsTheRulesOfUfwAndNftables)
{
    using platform::ProcessResult;
    // A tool without a result is nullopt, written {} in the table. No row fills both tools, so
    // each verdict can be traced to one of them, and the last row fills neither.
    struct Case {
        const char* name;
        std::optional<ProcessResult> ufw;
        std::optional<ProcessResult> nft;
        PortVerdict verdict;
        QString firstLine;
    };
    // The part of the output that the active ufw cases share, up to the line of dashes; each case
    // appends one rule. It carries "deny (incoming)", so a port that no rule mentions is blocked.
    const QString active = u"Status: active\nLogging: on (low)\nDefault: deny (incoming), allow (outgoing), disabled (routed)\n"
                           u"New profiles: skip\n\nTo                         Action      From\n"
                           u"--                         ------      ----\n"_s;
    // Port 8123 lies within 8000:8200, so the range allows it, while a rule for 22/tcp leaves it
    // to the default policy and it is blocked. For nftables the set { 22, 8123 } accepts it in
    // spite of the drop policy. An empty ruleset with code 0 means that nothing is filtered, but a
    // failing tool gives "unknown" with its message in the first line, never a guess at allowed or
    // blocked.
    const Case cases[] = {
        {"ufw inactive", ProcessResult{u"Status: inactive"_s, 0}, {}, PortVerdict::allowed, u"Firewall (ufw): inactive"_s},
        {"ufw allows the port", ProcessResult{active + u"8123/tcp                   ALLOW IN    Anywhere"_s, 0}, {},
         PortVerdict::allowed, u"Firewall (ufw): active"_s},
        {"ufw allows a range", ProcessResult{active + u"8000:8200/tcp              ALLOW IN    Anywhere"_s, 0}, {},
         PortVerdict::allowed, u"Firewall (ufw): active"_s},
        {"ufw denies by default", ProcessResult{active + u"22/tcp                     ALLOW IN    Anywhere"_s, 0}, {},
         PortVerdict::blocked, u"Firewall (ufw): active"_s},
        {"ufw denies the port", ProcessResult{active + u"8123                       DENY IN     Anywhere"_s, 0}, {},
         PortVerdict::blocked, u"Firewall (ufw): active"_s},
        {"ufw needs root", ProcessResult{u"ERROR: You need to be root to run this script"_s, 1}, {}, PortVerdict::unknown,
         u"Firewall (ufw): unknown (ERROR: You need to be root to run this script)"_s},
        {"nft empty ruleset", {}, ProcessResult{QString(), 0}, PortVerdict::allowed,
         u"Firewall (nftables): no input filtering"_s},
        {"nft drop policy, port accepted", {},
         ProcessResult{u"table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
                       u"\t\ttcp dport { 22, 8123 } accept\n\t}\n}"_s, 0},
         PortVerdict::allowed, u"Firewall (nftables): active"_s},
        {"nft drop policy, no rule", {},
         ProcessResult{u"table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
                       u"\t\ttcp dport 22 accept\n\t}\n}"_s, 0},
         PortVerdict::blocked, u"Firewall (nftables): active"_s},
        {"nft permission denied", {}, ProcessResult{u"Operation not permitted (you must be root)"_s, 1},
         PortVerdict::unknown, u"Firewall (nftables): unknown (Operation not permitted (you must be root))"_s},
        {"no firewall tool", {}, {}, PortVerdict::unknown, u"Firewall: unknown (neither ufw nor nft is installed)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FirewallVerdict verdict = firewallVerdict({8123, c.ufw, c.nft});
        EXPECT_EQ(verdict.port, c.verdict);
        // Has to stop the test here, because first() on an empty list is not allowed.
        ASSERT_FALSE(verdict.lines.isEmpty());
        EXPECT_EQ(verdict.lines.first(), c.firstLine);
        // The first line of the advice is enough to tell whether it was added. Comparing with the
        // verdict tests both directions: a blocked port must come with the advice, and an allowed
        // or unknown one must not.
        const bool warns = verdict.lines.contains(blockedAdvice(8123).first());
        EXPECT_EQ(warns, c.verdict == PortVerdict::blocked) << qPrintable(verdict.lines.join(u'\n'));
    }
}

TEST(DiagnosticsReport, SectionsFollowTheServiceState)
{
    // `script` runs before the report is made and may be left empty. `check` receives the home
    // along with the report, because some titles contain full paths below a folder that is new for
    // each case.
    struct Case {
        const char* name;
        bool isRunning = false;
        QString lastError;
        bool launchAgent = true;
        bool stdoutPathMissing = false;
        std::function<void(ScriptedTools&)> script;
        std::function<void(const QString& report, const TempHome& home)> check;
    };
    // Relative to the home, so the same name serves for writing the log and, once resolved, for
    // finding its section.
    const QString dataLog = QStringLiteral("data/logs/server.log");
    const Case cases[] = {
        {"running, no error: starts with disk access and skips the bootstrap attempt", true, {}, true, false, {},
         [](const QString& report, const TempHome&) {
             // With no last start error there is nothing to put ahead of the disk access section.
             EXPECT_TRUE(report.startsWith(u"=== Disk access ===\n"_s));
             // A running job is not loaded a second time just for the report; the next two cases
             // have isRunning false and do expect the attempt.
             EXPECT_FALSE(report.contains(u"bootstrap attempt"_s));
             EXPECT_FALSE(report.endsWith(u'\n'));
         }},
        {"not running and not loadable: last error first, the manager's answer", false, u"launchctl exited with code 5"_s,
         true, false,
         [](ScriptedTools& tools) {
             // The key is the tool's file name and its first argument, as ScriptedTools builds it.
             // Code 5 comes back in the section's title and the text in its body.
             tools.answers.insert(u"launchctl bootstrap"_s, {u"Bootstrap failed: 5: Input/output error"_s, 5});
         },
         [](const QString& report, const TempHome&) {
             // value() gives an empty string past the end of the list, so a report with too few
             // sections fails the comparison instead of ending the test run.
             EXPECT_EQ(titles(report).value(0), u"Last start error"_s);
             EXPECT_EQ(body(report, u"Last start error"_s), u"launchctl exited with code 5"_s);
             EXPECT_EQ(titles(report).value(1), u"Disk access"_s);
             EXPECT_EQ(body(report, u"bootstrap attempt (code 5)"_s), u"Bootstrap failed: 5: Input/output error"_s);
         }},
        {"no LaunchAgent: placeholder for print, no Plist section", false, {}, false, false, {},
         [](const QString& report, const TempHome&) {
             // Nothing is scripted here, so launchctl answers with a default result: no text and
             // code 0. For "print" that becomes the "not loaded" placeholder; for the bootstrap
             // attempt the code goes into the title and "(no output)" into the body.
             EXPECT_EQ(body(report, u"launchctl print"_s), u"(service not loaded)"_s);
             EXPECT_EQ(body(report, u"bootstrap attempt (code 0)"_s), u"(no output)"_s);
             // Only the start of the header is compared, so a Plist section is noticed whatever
             // path its title goes on to name.
             EXPECT_FALSE(report.contains(u"=== Plist ("_s));
         }},
        {"StandardOutPath names a missing file", true, {}, true, true, {},
         [](const QString& report, const TempHome& home) {
             // The property list says "~/.local/state/…", while the title is expected with the
             // full path: the tilde has to be resolved against the temporary home.
             const QString title = u"StandardOutPath (%1)"_s.arg(home.file(u".local/state/Vandril/stdout.log"_s));
             EXPECT_EQ(body(report, title), u"(file not found or empty)"_s);
             // Both names of the LaunchAgent are the same file today: shown once.
             EXPECT_EQ(report.count(u"=== Plist ("_s), 1);
             // The header together with its title, so that other mentions of the path do not
             // count.
             EXPECT_EQ(report.count(u"=== "_s + title), 1);
         }},
        {"a 1,000-line log ending in a line feed", true, {}, true, false,
         [](ScriptedTools&) {},
         [dataLog](const QString& report, const TempHome& home) {
             const QString text = body(report, home.file(dataLog) + u" \u2014 last 200 lines"_s);
             EXPECT_EQ(text.split(u'\n').size(), 200);
             EXPECT_TRUE(text.startsWith(u"line 802\n"_s));
             // The log's own line feed survives in front of the blank line that separates the
             // sections. body() finds its separator one character later and so leaves that line
             // feed in the text.
             EXPECT_TRUE(text.endsWith(u"line 1000\n"_s));
         }},
        {"firewall off", true, {}, true, false,
         [](ScriptedTools& tools) { tools.answers.insert(u"nft list"_s, {}); },
         [](const QString& report, const TempHome&) {
             // fakeTools() sets no path for ufw, so the verdict rests on nft. Empty output with
             // code 0 counts as a firewall that filters nothing.
             EXPECT_EQ(body(report, u"Firewall (inbound LAN connections)"_s),
                       u"Firewall (nftables): no input filtering\nFirewall is off \u2014 all incoming connections are allowed."_s);
             // The same empty output is read in two ways: the verdict takes it as no filtering,
             // while the raw ruleset section has nothing to print and shows its placeholder.
             EXPECT_EQ(body(report, u"nftables ruleset"_s), u"(not active or permission denied)"_s);
         }},
        {"firewall on, port blocked", true, {}, true, false,
         [](ScriptedTools& tools) {
             // An input chain with a drop policy and no rule for the port, so 8123 falls through
             // to the policy.
             tools.answers.insert(u"nft list"_s, {u"table inet filter {\n\tchain input {\n\t\ttype filter hook input priority 0; policy drop;\n\t}\n}"_s, 0});
         },
         [](const QString& report, const TempHome&) {
             const QString verdict = body(report, u"Firewall (inbound LAN connections)"_s);
             EXPECT_TRUE(verdict.contains(u"Port 8123/tcp: blocked"_s)) << qPrintable(verdict);
             // The advice closes the section in full, line by line, and not just with its first
             // line.
             EXPECT_TRUE(verdict.endsWith(blockedAdvice(8123).join(u'\n'))) << qPrintable(verdict);
         }},
        {"firewall on, port allowed", true, {}, true, false,
         [](ScriptedTools& tools) {
             // The chain of the case before with one more line. The accept rule for 8123 alone
             // turns the verdict from blocked to allowed.
             tools.answers.insert(u"nft list"_s, {u"table inet filter {\n\tchain input {\n\t\ttype filter hook input priority 0; policy drop;\n\t\ttcp dport 8123 accept\n\t}\n}"_s, 0});
         },
         [](const QString& report, const TempHome&) {
             const QString verdict = body(report, u"Firewall (inbound LAN connections)"_s);
             EXPECT_TRUE(verdict.contains(u"Port 8123/tcp: allowed"_s)) << qPrintable(verdict);
             EXPECT_FALSE(verdict.contains(blockedAdvice(8123).first()));
         }},
        {"ports, journal and placeholders", true, {}, true, false,
         [](ScriptedTools& tools) {
             // Only the header row of ss, with no socket below it, must read as nothing listening
             // on the port.
             tools.answers.insert(u"ss -ltnp"_s, {u"State Recv-Q Send-Q Local Address:Port Peer Address:Port Process"_s, 0});
             // The journal's own "-- No entries --" is replaced with the report's wording for an
             // empty section.
             tools.answers.insert(u"journalctl --since=-30m"_s, {u"-- No entries --"_s, 0});
         },
         [](const QString& report, const TempHome&) {
             EXPECT_EQ(body(report, u"Port bindings (HTTP 8123)"_s), u"(nothing listening on this port)"_s);
             EXPECT_EQ(body(report, u"System journal (last 30m, identifiers: com.vandril.app, vandril)"_s), u"(no entries)"_s);
             EXPECT_EQ(body(report, u"ufw firewall"_s), u"(ufw is not installed)"_s);
             const QStringList order = titles(report);
             // Only the last four titles are compared, so the sections before them may differ with
             // the state of the service while this closing order stays fixed.
             EXPECT_EQ(order.mid(order.size() - 4),
                       (QStringList{u"Port bindings (HTTP 8123)"_s, u"ufw firewall"_s, u"nftables ruleset"_s,
                                    u"System journal (last 30m, identifiers: com.vandril.app, vandril)"_s}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case: a LaunchAgent or a log left over from one would change the
        // sections of the next.
        TempHome home;
        // The folders have to exist before the report is made, because its disk access section
        // looks at whether they can be written.
        QDir().mkpath(home.file(u"data"_s));
        for (const char* folder : {"Documents", "Desktop", "Downloads"})
            QDir().mkpath(home.file(QString::fromLatin1(folder)));
        if (c.launchAgent) {
            QVariantMap agent{{u"Label"_s, u"com.vandril.app"_s}, {u"RunAtLoad"_s, true}};
            if (c.stdoutPathMissing)
                agent.insert(u"StandardOutPath"_s, u"~/.local/state/Vandril/stdout.log"_s);
            writeLaunchAgent(home, agent);
        }
        home.write(dataLog, numberedLines(1000));
        // Declared ahead of `inputs` because the manager in there holds a pointer to it. Locals
        // are destroyed in reverse order, so the tools are still there when the inputs go.
        ScriptedTools tools;
        if (c.script)
            c.script(tools);
        ReportInputs inputs = inputsFor(home, &tools);
        inputs.isRunning = c.isRunning;
        // The report asks for the last error through a function. The lambda holds its own copy of
        // the case's text.
        inputs.lastError = [error = c.lastError] { return error; };
        const std::optional<QString> report = runTask(diagnosticsReport(inputs, tools));
        // runTask() wraps the result in an optional, so this has to hold before the report is
        // read.
        ASSERT_TRUE(report.has_value());
        c.check(*report, home);
        // The manager runs on the same tools, so its launchctl calls are held to the 30 seconds as
        // well as the report's own.
        for (const auto timeout : tools.timeouts)
            EXPECT_EQ(timeout, 30s);
    }
}

TEST(DiagnosticsReport, DiskAccessNamesTheFolderThatCannotBeWritten)
{
    TempHome home;
    QDir().mkpath(home.file(u"data"_s));
    QDir().mkpath(home.file(u"Documents"_s));
    QDir().mkpath(home.file(u"Downloads"_s));
    // A file where the folder should be: not writable, whoever runs the test.
    home.write(u"Desktop"_s, "not a folder");
    const QString report = diskAccessReport(inputsFor(home));
    const QStringList lines = report.split(u'\n');
    EXPECT_EQ(lines.value(0), u"\u2713 App data (DATA_DIR) (%1): writable"_s.arg(home.file(u"data"_s)));
    EXPECT_TRUE(lines.value(2).startsWith(u"\u2717 Desktop (%1): NOT writable \u2014 "_s.arg(home.file(u"Desktop"_s))))
        << qPrintable(report);
    EXPECT_EQ(lines.value(4), QString());
    // The suggested command names the folder that failed, with quotes around the path so that a
    // space in it does no harm in a shell.
    EXPECT_TRUE(report.contains(u"    ls -ld '%1'"_s.arg(home.file(u"Desktop"_s))));
    // The probes leave nothing behind.
    EXPECT_EQ(QDir(home.file(u"data"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The log window's "Archive & Download…": the logs and a report made for it.
TEST(ArchiveWithReport, TheZipHoldsTheLogsAndAFreshReport)
{
    TempHome home;
    home.write(u"data/logs/server.log"_s, "the server's own words\n");
    ScriptedTools tools;
    const QString zip = home.file(u"vandril-logs.zip"_s);
    const auto failed = runTask(archiveLogsWithReport(inputsFor(home, &tools), tools, zip));
    // Two optionals lie inside each other. The outer one is runTask()'s and says that there is a
    // result; the inner one is the archive's answer, where no value means success and a text is
    // the error to show.
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, std::nullopt);
    // The manager was asked while the archive was being made, so the report inside is a new one
    // and not a file found on disk.
    EXPECT_TRUE(tools.calls.contains(u"launchctl print"_s));

    // Reads one member of the zip through "unzip -p", which writes its content to standard output.
    // The arguments go as a list, so the space in "Vandril Logs/" needs no quoting. A member that
    // is not there leaves the output empty and fails the comparisons below.
    const auto entry = [&zip](const QString& name) {
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-p"_s, zip, u"Vandril Logs/"_s + name});
        unzip.waitForFinished(60000);
        return unzip.readAllStandardOutput();
    };
    EXPECT_EQ(entry(u"server.log"_s), "the server's own words\n");
    EXPECT_TRUE(entry(u"diagnostics.txt"_s).startsWith("=== Disk access ===\n"));

    // A destination that cannot be written is the caller's message to show.
    const QString unwritable = home.file(u"no/such/folder/logs.zip"_s);
    const auto refused = runTask(archiveLogsWithReport(inputsFor(home, &tools), tools, unwritable));
    ASSERT_TRUE(refused.has_value());
    // Here the inner optional has to hold a message, the opposite of the successful run above.
    ASSERT_TRUE(refused->has_value());
    // It names the file the user chose, not the temporary one beside it.
    EXPECT_TRUE((*refused)->startsWith(u"Couldn't write "_s + unwritable + u": "_s)) << qPrintable(**refused);
    // The first of the missing folders was not created: a failed archive must not leave part of
    // the path behind.
    EXPECT_FALSE(QFileInfo::exists(home.file(u"no"_s)));
}

namespace {

// A manager that keeps its own log of the job in the journal.
class JournalingManager final : public service::ServiceManager {
public:
    [[nodiscard]] QString name() const override { return u"journaling"_s; }
    [[nodiscard]] QString failureText(const service::ManagerReply& reply) const override { return reply.output; }
    [[nodiscard]] QString loadName() const override { return u"load"_s; }
    // The actions from here to state() answer at once with default values and run no tool. Only
    // describe() has content that the test looks for.
    QCoro::Task<service::ManagerReply> enable(bool) override { co_return service::ManagerReply{}; }
    QCoro::Task<service::ManagerReply> load(QString) override { co_return service::ManagerReply{}; }
    QCoro::Task<service::ManagerReply> unload() override { co_return service::ManagerReply{}; }
    QCoro::Task<service::ManagerReply> start() override { co_return service::ManagerReply{}; }
    QCoro::Task<service::ManagerReply> restart() override { co_return service::ManagerReply{}; }
    QCoro::Task<service::ManagerReply> stop() override { co_return service::ManagerReply{}; }
    QCoro::Task<service::JobState> state() override { co_return service::JobState{}; }
    QCoro::Task<service::ManagerDescription> describe() override
    {
        // A title, a body, and the arguments with which journalctl reads this manager's log. The
        // test finds them again as the section "status" and as the title "journalctl --user -u x".
        service::ManagerDescription description{u"status"_s, u"active (running)"_s, {u"--user"_s, u"-u"_s, u"x"_s}};
        co_return description;
    }
};

} // namespace

TEST(DiagnosticsReport, ReadsTheManagersOwnJournalWhereItKeepsOne)
{
    TempHome home;
    ScriptedTools tools;
    // Only the first argument is part of the key, so "-u x" is left out. The system journal is
    // asked with "--since=-30m" first, which keeps the two journalctl calls apart.
    tools.answers.insert(u"journalctl --user"_s, {u"Started Vandril server."_s, 0});
    ReportInputs inputs = inputsFor(home, &tools);
    inputs.isRunning = true;

    // Takes the place of the launchctl manager that inputsFor() made. The tools still answer for
    // the report itself.
    inputs.manager = std::make_shared<JournalingManager>();
    auto report = runTask(diagnosticsReport(inputs, tools));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(body(*report, u"status"_s), u"active (running)"_s);
    EXPECT_EQ(body(*report, u"journalctl --user -u x"_s), u"Started Vandril server."_s);

    // Without journalctl, or with a manager that keeps no journal, no section.
    inputs.tools.journalctl.clear();
    report = runTask(diagnosticsReport(inputs, tools));
    ASSERT_TRUE(report.has_value());
    EXPECT_FALSE(report->contains(u"=== journalctl --user"_s));
    // Built anew, the inputs have the launchctl manager and the path of journalctl again. If the
    // section is still absent, the reason is the manager and not a missing tool.
    inputs = inputsFor(home, &tools);
    inputs.isRunning = true;
    report = runTask(diagnosticsReport(inputs, tools));
    ASSERT_TRUE(report.has_value());
    EXPECT_FALSE(report->contains(u"=== journalctl --user"_s));
}

// Support reads the report: a user's language changes what the panel says,
// not what the report says.
TEST(DiagnosticsReport, SaysTheDefinitionInEnglishWhateverTheUsersLanguage)
{
    TempHome home;
    ScriptedTools tools;
    const BracketingTranslator translator;
    // Shows that the translator is in force: the same text comes out in brackets when it is asked
    // for directly. Without this check the English expected below would prove nothing.
    ASSERT_TRUE(service::maskedText(u"launchctl"_s).startsWith(u'['));
    ReportInputs inputs = inputsFor(home, &tools);
    inputs.isRunning = true;
    inputs.masked = true;
    inputs.overriddenBy = u"drop-ins /u/x.conf"_s;
    const auto report = runTask(diagnosticsReport(inputs, tools));
    ASSERT_TRUE(report.has_value());
    // Both findings share one section, the masked one first, with a single line feed between them.
    EXPECT_EQ(body(*report, u"Service definition"_s),
              u"The service is masked in launchctl, so it is not started.\n"
              u"The service's definition is overridden by drop-ins /u/x.conf: what runs may not be the Vandril "
              u"server."_s);
}

TEST(DiagnosticsReport, SaysWhenTheDefinitionIsMaskedOrOverridden)
{
    // One home and one set of tools serve all the cases, since only the two fields of the inputs
    // differ.
    TempHome home;
    ScriptedTools tools;
    struct Case {
        const char* name;
        bool masked;
        QString overriddenBy;
        QString body; // empty: no section
    };
    // The expected text comes from the functions that the report is to agree with. That works here
    // because this test, unlike the one before, has no translator.
    const Case cases[] = {
        {"ours alone", false, {}, {}},
        {"masked", true, {}, service::maskedText(u"launchctl"_s)},
        {"overridden", false, u"drop-ins /u/x.conf"_s, service::overriddenText(u"drop-ins /u/x.conf"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportInputs inputs = inputsFor(home, &tools);
        inputs.isRunning = true;
        inputs.masked = c.masked;
        inputs.overriddenBy = c.overriddenBy;
        const auto report = runTask(diagnosticsReport(inputs, tools));
        ASSERT_TRUE(report.has_value());
        // Compares presence with expectation, so a section that appears for an ordinary definition
        // fails just as a missing one does.
        EXPECT_EQ(titles(*report).contains(u"Service definition"_s), !c.body.isEmpty());
        if (!c.body.isEmpty()) {
            EXPECT_EQ(body(*report, u"Service definition"_s), c.body);
        }
    }
}
