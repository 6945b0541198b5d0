/*
 * Builds the diagnostics report as a list of titled text sections, joined at the end with a blank
 * line between them. reportInputs copies what is needed out of the controller, and
 * diagnosticsReport then works through the inputs one step at a time: folder probes, firewall, the
 * manager's view of the job, property lists, log tails and system tools. A missing tool or empty
 * output becomes a placeholder or a skipped section, so the rest still gets written. The order
 * matters: a stopped job is loaded before the logs and ports are read, and the last error is
 * fetched last but placed first.
 */
#include "diagnostics/diagnostics_report.h"

#include "diagnostics/firewall_verdict.h"
#include "platform/files.h"
#include "platform/process_runner.h"
#include "platform/property_list.h"
#include "service/job_notes.h"
#include "service/service_controller.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <tuple>

namespace vandril::diagnostics {

namespace {

using namespace std::chrono_literals;
// Applies to each tool run separately. The runs follow one another, so the waits of several slow
// tools add up.
constexpr auto kToolTimeout = 30s;
// A tail is 200 lines, but one line may be huge (a log written without line
// feeds): no more than this is read from the end of any file.
constexpr qint64 kTailByteCap = 1 << 20;

// Inside single quotes a shell treats every character literally except the quote itself, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Nested maps and lists are shown as indented JSON, whose final line feed is trimmed so that the
// entries join evenly. Booleans become 1 or 0.
QString valueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Indented)).trimmed();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

// Only the user's own home is expanded. With home /home/user, "~/logs/a" loses its tilde and
// becomes /home/user/logs/a, while "~other/a" is returned unchanged.
QString expandTilde(const QString& path, const QString& home)
{
    if (path == QLatin1String("~"))
        return home;
    if (path.startsWith(QLatin1String("~/")))
        return home + path.mid(1);
    return path;
}

// One location's Plist section and the tails of its output files; nothing
// when the file is missing or not a dictionary.
QStringList launchAgentSections(const QString& location, const QString& home)
{
    const std::optional<QByteArray> bytes = platform::files::readFile(location);
    if (!bytes)
        return {};
    const Result<QVariant> parsed = platform::readPropertyList(*bytes);
    if (!parsed || parsed.value().typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap dictionary = parsed.value().toMap();
    QStringList entries;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        entries << it.key() + QLatin1String(": ") + valueText(it.value());
    std::sort(entries.begin(), entries.end());
    QStringList sections{section(QStringLiteral("Plist (%1)").arg(location), entries.join(QLatin1Char('\n')))};
    for (const QLatin1StringView key : {QLatin1StringView("StandardOutPath"), QLatin1StringView("StandardErrorPath")}) {
        const QVariant value = dictionary.value(key);
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString path = expandTilde(value.toString(), home);
        const std::optional<QString> tail = fileTail(path);
        // A missing, unreadable or empty file still gets a section, because the property list
        // names it and its absence is itself a finding.
        if (tail && !tail->isEmpty())
            sections << section(QStringLiteral("%1 (%2) \u2014 last 200 lines").arg(key, path), *tail);
        else
            sections << section(QStringLiteral("%1 (%2)").arg(key, path), QStringLiteral("(file not found or empty)"));
    }
    return sections;
}

// Only a text without any characters counts as empty. A lone line feed would be kept, so callers
// that want blank output replaced must trim it first, as firewallRulesSection does.
QString orPlaceholder(const QString& output, const QString& placeholder)
{
    return output.isEmpty() ? placeholder : output;
}

// The tool is chosen by its path alone: ss is asked only when there is no path for lsof, not when
// lsof fails or finds nothing.
QCoro::Task<QString> portBindingsSection(const ReportInputs& inputs, platform::ProcessRunner& runner)
{
    const QString title = QStringLiteral("Port bindings (HTTP %1)").arg(inputs.port);
    const QString nothing = QStringLiteral("(nothing listening on this port)");
    if (!inputs.tools.lsof.isEmpty()) {
        const QStringList arguments{QStringLiteral("-iTCP:%1").arg(inputs.port), QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-nP")};
        const platform::ProcessResult result = co_await runner.run(inputs.tools.lsof, arguments, kToolTimeout);
        co_return section(title, orPlaceholder(result.output, nothing));
    }
    if (!inputs.tools.ss.isEmpty()) {
        const QStringList arguments{QStringLiteral("-ltnp"), QStringLiteral("sport = :%1").arg(inputs.port)};
        const platform::ProcessResult result = co_await runner.run(inputs.tools.ss, arguments, kToolTimeout);
        // ss prints its column header even when nothing listens.
        const bool headerOnly = result.status == 0 && !result.output.trimmed().contains(QLatin1Char('\n'));
        // A single line counts as the bare header only when ss exited with 0. With another status
        // it may be an error message, so it is shown.
        co_return section(title, headerOnly ? nothing : orPlaceholder(result.output, nothing));
    }
    co_return section(title, QStringLiteral("(neither lsof nor ss is installed)"));
}

QCoro::Task<QString> firewallRulesSection(const ReportInputs& inputs, platform::ProcessRunner& runner)
{
    const QString title = QStringLiteral("ufw firewall");
    if (inputs.tools.ufw.isEmpty())
        co_return section(title, QStringLiteral("(ufw is not installed)"));
    const QStringList arguments{QStringLiteral("status"), QStringLiteral("verbose")};
    const platform::ProcessResult result =
        co_await runner.run(inputs.tools.ufw, arguments, kToolTimeout);
    co_return section(title, orPlaceholder(result.output.trimmed(), QStringLiteral("(no output)")));
}

QCoro::Task<QString> packetFilterSection(const ReportInputs& inputs, platform::ProcessRunner& runner)
{
    const QString placeholder = QStringLiteral("(not active or permission denied)");
    if (!inputs.tools.nft.isEmpty()) {
        const QStringList arguments{QStringLiteral("list"), QStringLiteral("ruleset")};
        const platform::ProcessResult result =
            co_await runner.run(inputs.tools.nft, arguments, kToolTimeout);
        co_return section(QStringLiteral("nftables ruleset"), orPlaceholder(result.output, placeholder));
    }
    if (!inputs.tools.iptables.isEmpty()) {
        const QStringList arguments{QStringLiteral("-S")};
        const platform::ProcessResult result =
            co_await runner.run(inputs.tools.iptables, arguments, kToolTimeout);
        co_return section(QStringLiteral("iptables rules"), orPlaceholder(result.output, placeholder));
    }
    co_return section(QStringLiteral("Packet filter"), QStringLiteral("(neither nft nor iptables is installed)"));
}

QCoro::Task<QString> journalSection(const ReportInputs& inputs, platform::ProcessRunner& runner)
{
    const QString title = QStringLiteral("System journal (last 30m, identifiers: %1, vandril)").arg(service::kServiceLabel);
    QString output;
    if (!inputs.tools.journalctl.isEmpty()) {
        // --quiet keeps journalctl's own notices out of the output, so that the line count below
        // sees only entries.
        const QStringList arguments{QStringLiteral("--since=-30m"), QStringLiteral("--no-pager"), QStringLiteral("--quiet"),
             QStringLiteral("--output=short-iso"), QString(QStringLiteral("--identifier=") + service::kServiceLabel),
             QStringLiteral("--identifier=vandril")};
        const platform::ProcessResult result = co_await runner.run(inputs.tools.journalctl, arguments, kToolTimeout);
        output = result.output;
    }
    // Splitting an empty output gives one element, and one entry ending in a line feed gives two.
    // Fewer than two elements therefore reads as no entries, which is also the result when
    // journalctl is not installed.
    const QStringList lines = output.split(QLatin1Char('\n'));
    const QString body = lines.size() < 2 ? QStringLiteral("(no entries)") : lastLines(output, kJournalLines);
    co_return section(title, body);
}

} // namespace

ReportInputs reportInputs(const service::ServiceController& controller, platform::DiagnosticTools tools)
{
    ReportInputs inputs;
    inputs.paths = controller.paths();
    inputs.dataFolder = controller.state().dataDirectory;
    inputs.port = controller.state().port;
    inputs.isRunning = controller.state().running;
    inputs.masked = controller.state().masked;
    inputs.overriddenBy = controller.state().overriddenBy;
    // The report may still be waiting on a tool when the controller is destroyed. The QPointer is
    // null from then on and the error reads as empty, where a captured reference would dangle.
    inputs.lastError = [guard = QPointer<const service::ServiceController>(&controller)] {
        return guard ? guard->state().lastError : QString();
    };
    inputs.manager = controller.serviceManager();
    inputs.tools = std::move(tools);
    return inputs;
}

// For "a\nb\nc" and a count of 2, the search finds the feed at 3, then the one at 1, and returns
// "b\nc". A feed at the very end uses up one of the count, since an empty element follows it:
// "a\nb\n" gives "b\n".
QString lastLines(const QString& text, int count)
{
    // The last `count` elements start after the count-th line feed from the end.
    qsizetype cut = text.size();
    for (int i = 0; i < count; ++i) {
        // Either the text is empty or its first character is a line feed already counted.
        // Searching on from -1 would make lastIndexOf start again at the end of the text.
        if (cut == 0)
            return text;
        cut = text.lastIndexOf(QLatin1Char('\n'), cut - 1);
        if (cut < 0)
            return text;
    }
    return text.mid(cut + 1);
}

std::optional<QString> fileTail(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size is taken once, so lines appended to a live log during the read are left out.
    const qint64 size = file.size();
    constexpr qint64 chunk = 64 * 1024;
    QByteArray tail;
    int feeds = 0;
    qint64 position = size;
    // Collect chunks from the end until `count` line feeds are in hand.
    while (position > 0 && feeds < count && tail.size() < kTailByteCap) {
        // The last step back is shorter, so that reading never goes before the start: a file of
        // 150000 bytes is read from 84464, then from 18928, then its first 18928 bytes.
        const qint64 length = std::min(chunk, position);
        position -= length;
        if (!file.seek(position))
            return std::nullopt;
        const QByteArray piece = file.read(length);
        // A short read means that the file changed or failed underneath, and joining the pieces
        // would leave a gap in the text.
        if (piece.size() != length)
            return std::nullopt;
        feeds += int(piece.count('\n'));
        tail.prepend(piece);
    }
    if (tail.size() > kTailByteCap) {
        tail = tail.right(kTailByteCap);
        // Start on a character, not inside one.
        qsizetype skip = 0;
        while (skip < tail.size() && (static_cast<unsigned char>(tail.at(skip)) & 0xC0) == 0x80)
            ++skip;
        tail.remove(0, skip);
    }
    // Decoded only after the pieces are joined, so that a character split between two chunks is
    // whole again.
    return lastLines(QString::fromUtf8(tail), count);
}

QString section(const QString& title, const QString& body)
{
    return QLatin1String("=== ") + title + QLatin1String(" ===\n") + body;
}

QString diskAccessReport(const ReportInputs& inputs)
{
    const QString home = inputs.paths.home;
    const std::pair<QString, QString> folders[] = {
        {QStringLiteral("App data (DATA_DIR)"), inputs.dataFolder},
        {QStringLiteral("Documents"), home + QLatin1String("/Documents")},
        {QStringLiteral("Desktop"), home + QLatin1String("/Desktop")},
        {QStringLiteral("Downloads"), home + QLatin1String("/Downloads")},
    };
    QStringList lines;
    QStringList failed;
    for (const auto& [label, folder] : folders) {
        // A real write also shows what permission bits do not, such as a read-only file system.
        // The random part keeps the probe from overwriting an existing file.
        const QString probe = folder + QLatin1String("/.vandril-access-check-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
        const Result<void> written = platform::files::writeFile(probe, QByteArrayLiteral("ok"));
        if (written) {
            // The write has already settled the answer, so a failed removal does not change it.
            std::ignore = platform::files::removeFile(probe);
            lines << QStringLiteral("\u2713 %1 (%2): writable").arg(label, folder);
        } else {
            lines << QStringLiteral("\u2717 %1 (%2): NOT writable \u2014 %3").arg(label, folder, written.error().message);
            failed << folder;
        }
    }
    if (!failed.isEmpty()) {
        lines << QString()
              << QStringLiteral("If your library location is one of the folders above, it must exist, belong to")
              << QStringLiteral("you and be writable by you. Check its owner and permissions with:");
        for (const QString& folder : failed)
            lines << QStringLiteral("    ls -ld %1").arg(shellQuoted(folder));
        lines << QStringLiteral("then fix them (mkdir -p, chown or chmod u+rwx) and restart the service.");
    }
    return lines.join(QLatin1Char('\n'));
}

// Asks one tool at most, ufw before nft. With neither, firewallVerdict gets only the port.
// `inputs` is a reference held across the wait, so the caller must keep it alive until the task
// ends.
QCoro::Task<QString> firewallReport(const ReportInputs& inputs, platform::ProcessRunner& runner)
{
    FirewallAnswers answers;
    answers.port = inputs.port;
    if (!inputs.tools.ufw.isEmpty()) {
        const QStringList arguments{QStringLiteral("status"), QStringLiteral("verbose")};
        answers.ufwStatus = co_await runner.run(inputs.tools.ufw, arguments, kToolTimeout);
    } else if (!inputs.tools.nft.isEmpty()) {
        const QStringList arguments{QStringLiteral("list"), QStringLiteral("ruleset")};
        answers.nftRuleset = co_await runner.run(inputs.tools.nft, arguments, kToolTimeout);
    }
    co_return firewallVerdict(answers).lines.join(QLatin1Char('\n'));
}

// `inputs` is a copy in this coroutine's frame, which lets the section coroutines take it by
// reference while they are awaited here.
QCoro::Task<QString> diagnosticsReport(ReportInputs inputs, platform::ProcessRunner& runner)
{
    QStringList sections;
    sections << section(QStringLiteral("Disk access"), diskAccessReport(inputs));
    sections << section(QStringLiteral("Firewall (inbound LAN connections)"), co_await firewallReport(inputs, runner));

    const service::ServiceManagerPointer manager = inputs.manager;
    // Asked before the load below, so that the description shows the job as the report found it.
    const service::ManagerDescription described = co_await manager->describe();
    sections << section(described.title, orPlaceholder(described.text, QStringLiteral("(service not loaded)")));
    QStringList definition;
    if (inputs.masked)
        definition << service::maskedText(manager->name(), service::Wording::english);
    if (!inputs.overriddenBy.isEmpty())
        definition << service::overriddenText(inputs.overriddenBy, service::Wording::english);
    if (!definition.isEmpty())
        sections << section(QStringLiteral("Service definition"), definition.join(QLatin1Char('\n')));
    // Where the manager keeps its own log of the job, that log is read too.
    if (!described.journalArguments.isEmpty() && !inputs.tools.journalctl.isEmpty()) {
        const platform::ProcessResult journal =
            co_await runner.run(inputs.tools.journalctl, described.journalArguments, kToolTimeout);
        sections << section(QStringLiteral("journalctl ") + described.journalArguments.join(QLatin1Char(' ')),
                            orPlaceholder(journal.output, QStringLiteral("(no entries)")));
    }

    // Goes by the state copied into the inputs and does not ask again. The attempt comes before
    // the log tails and the port check, so that what it causes can already show up there.
    if (!inputs.isRunning) {
        const service::ManagerReply loaded = co_await manager->load(inputs.paths.launchAgentFile);
        sections << section(QStringLiteral("%1 attempt (code %2)").arg(manager->loadName()).arg(loaded.status),
                            orPlaceholder(loaded.output, QStringLiteral("(no output)")));
    }

    // Both names of the LaunchAgent, in case they ever part ways; while they
    // name one file, it is shown once.
    const QString home = inputs.paths.home;
    QStringList locations;
    locations << inputs.paths.launchAgentFile
              << inputs.paths.launchAgentsFolder + QLatin1Char('/') + service::kServiceLabel + QLatin1String(".plist");
    // Without this, two equal paths would print the same property list and its output files twice.
    locations.removeDuplicates();
    for (const QString& location : std::as_const(locations))
        sections << launchAgentSections(location, home);

    QStringList logs;
    logs << service::ServicePaths::serverLog(inputs.dataFolder) << inputs.paths.serviceLog
         << inputs.paths.labelLogInUserLogs << inputs.paths.temporaryStandardOutput << inputs.paths.temporaryStandardError;
    // Unlike the output files named in a property list, a log that is missing or empty here is
    // left out without a placeholder.
    for (const QString& path : std::as_const(logs)) {
        const std::optional<QString> tail = fileTail(path);
        if (tail && !tail->isEmpty())
            sections << section(path + QStringLiteral(" \u2014 last 200 lines"), *tail);
    }

    sections << co_await portBindingsSection(inputs, runner);
    sections << co_await firewallRulesSection(inputs, runner);
    sections << co_await packetFilterSection(inputs, runner);
    sections << co_await journalSection(inputs, runner);

    // `lastError` may be unset in inputs made without a controller, and calling an empty
    // std::function throws.
    const QString lastError = inputs.lastError ? inputs.lastError() : QString();
    if (!lastError.isEmpty())
        sections.prepend(section(QStringLiteral("Last start error"), lastError));
    co_return sections.join(QLatin1String("\n\n"));
}

} // namespace vandril::diagnostics
