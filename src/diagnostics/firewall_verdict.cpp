/*
 * Interprets text already printed by ufw or nft and gives a verdict on one TCP port, with the
 * lines that explain it; it runs no command itself. The entry point picks the parser by which
 * answer is set, ufw first, and adds advice when the verdict is blocked. Both parsers let the
 * first rule that names the port decide and fall back to the default policy. When a tool failed,
 * the verdict's port field keeps its initial value and the line says unknown.
 */
#include "diagnostics/firewall_verdict.h"

#include <QRegularExpression>

namespace vandril::diagnostics {

namespace {

// Shared by the inactive ufw case and the nftables case without an input chain.
const QString kFirewallOff = QStringLiteral("Firewall is off \u2014 all incoming connections are allowed.");

// Trimming first skips leading blank lines, so the result is empty just when the whole text is
// blank.
QString firstLine(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Prefers the tool's own first line, which usually names the error, and falls back to the exit
// code when there is no output.
QString unknownReason(const platform::ProcessResult& result)
{
    const QString line = firstLine(result.output);
    if (!line.isEmpty())
        return line;
    return QStringLiteral("the tool exited with code %1 and said nothing").arg(result.status);
}

// "8080", "8080/tcp", "8000:8100/tcp" and the like, as ufw prints the To column.
bool ufwTargetCoversPort(const QString& target, qint64 port)
{
    // "8000:8100/tcp" splits into "8000:8100" and "tcp". Without a slash the protocol is empty,
    // which ufw uses for a rule that covers TCP and UDP alike.
    const QString portPart = target.section(QLatin1Char('/'), 0, 0);
    const QString protocol = target.section(QLatin1Char('/'), 1, 1);
    if (!protocol.isEmpty() && protocol != QLatin1String("tcp"))
        return false;
    bool ok = false;
    if (portPart.contains(QLatin1Char(':'))) {
        const qint64 low = portPart.section(QLatin1Char(':'), 0, 0).toLongLong(&ok);
        // Checked before the upper end is read, because the next conversion overwrites ok.
        if (!ok)
            return false;
        const qint64 high = portPart.section(QLatin1Char(':'), 1, 1).toLongLong(&ok);
        return ok && low <= port && port <= high;
    }
    const qint64 single = portPart.toLongLong(&ok);
    // Text that is not a number converts to 0 with ok false, so ok has to be part of the test.
    return ok && single == port;
}

FirewallVerdict ufwVerdict(const platform::ProcessResult& status, qint64 port)
{
    FirewallVerdict verdict;
    const QString output = status.output.trimmed();
    // Empty output counts as unknown even with status 0, since ufw prints at least a status line
    // when it works.
    if (status.status != 0 || output.isEmpty()) {
        verdict.lines << QStringLiteral("Firewall (ufw): unknown (%1)").arg(unknownReason(status));
        return verdict;
    }
    const QStringList lines = output.split(QLatin1Char('\n'));
    if (output.contains(QLatin1String("Status: inactive"), Qt::CaseInsensitive)) {
        verdict.port = PortVerdict::allowed;
        verdict.lines << QStringLiteral("Firewall (ufw): inactive") << kFirewallOff;
        return verdict;
    }
    verdict.lines << QStringLiteral("Firewall (ufw): active");
    QString defaultIncoming;
    // A pass of its own, so that the default policy is known and its line is listed before the
    // rule loop, which returns at the first match.
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Default:"))) {
            verdict.lines << line.trimmed();
            // Skips the 8 characters of "Default:". From "deny (incoming), allow (outgoing)" the
            // pattern then captures "deny"; the outgoing policy plays no part.
            const QString policy = line.mid(8).trimmed();
            static const QRegularExpression incoming(QStringLiteral("(\\w+) \\(incoming\\)"));
            if (const auto match = incoming.match(policy); match.hasMatch())
                defaultIncoming = match.captured(1).toLower();
        }
    }
    // The first matching rule wins, as ufw applies them in order.
    static const QRegularExpression rule(QStringLiteral("^(\\S+)(?: \\(v6\\))?\\s+(ALLOW|DENY|REJECT|LIMIT)(?: IN)?\\b"));
    for (const QString& line : lines) {
        // For "8080/tcp   ALLOW IN   Anywhere" the captures are "8080/tcp" and "ALLOW". The
        // table's heading and separator lines do not match and are passed over.
        const auto match = rule.match(line.trimmed());
        if (!match.hasMatch() || !ufwTargetCoversPort(match.captured(1), port))
            continue;
        const QString action = match.captured(2);
        // LIMIT lets connections through up to a rate, so the port counts as reachable.
        const bool allowed = action == QLatin1String("ALLOW") || action == QLatin1String("LIMIT");
        verdict.port = allowed ? PortVerdict::allowed : PortVerdict::blocked;
        verdict.lines << QStringLiteral("Port %1/tcp: %2 (rule: %3)")
                             .arg(port)
                             .arg(allowed ? QStringLiteral("allowed") : QStringLiteral("blocked"), line.simplified());
        return verdict;
    }
    // Reached when no rule matched the port. If no default policy was found either, the port field
    // is left as it was and the line says unknown.
    if (defaultIncoming == QLatin1String("allow")) {
        verdict.port = PortVerdict::allowed;
        verdict.lines << QStringLiteral("Port %1/tcp: allowed (no rule; incoming connections are allowed by default)").arg(port);
    } else if (defaultIncoming == QLatin1String("deny") || defaultIncoming == QLatin1String("reject")) {
        verdict.port = PortVerdict::blocked;
        verdict.lines << QStringLiteral("Port %1/tcp: blocked (no rule allows it; incoming connections are refused by default)").arg(port);
    } else {
        verdict.lines << QStringLiteral("Port %1/tcp: unknown (no rule for it and no default incoming policy shown)").arg(port);
    }
    return verdict;
}

// True when `clause` (the text after "tcp dport") names `port`: a single
// port, a range or a set.
bool dportCovers(const QString& clause, qint64 port)
{
    QString text = clause.trimmed();
    QStringList items;
    if (text.startsWith(QLatin1Char('{'))) {
        const qsizetype close = text.indexOf(QLatin1Char('}'));
        // For "{ 80, 443 } accept" the brace closes at index 10, so mid(1, 9) yields " 80, 443 "
        // and the split gives two items, trimmed below. Without a closing brace, -1 takes the rest
        // of the line.
        items = text.mid(1, close < 0 ? -1 : close - 1).split(QLatin1Char(','));
    } else {
        // In "8080 accept" the port is the text up to the first space.
        items << text.section(QLatin1Char(' '), 0, 0);
    }
    for (QString item : items) {
        item = item.trimmed();
        bool ok = false;
        if (item.contains(QLatin1Char('-'))) {
            const qint64 low = item.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
            // An item that does not parse is skipped, so the rest of the set is still tested.
            if (!ok)
                continue;
            const qint64 high = item.section(QLatin1Char('-'), 1, 1).toLongLong(&ok);
            if (ok && low <= port && port <= high)
                return true;
        } else if (item.toLongLong(&ok) == port && ok) {
            // The conversion on the left of && runs first, so ok is already set when it is read.
            // It keeps a word, which converts to 0, from matching port 0.
            return true;
        }
    }
    return false;
}

// Goes through the ruleset line by line, with a flag telling whether the current chain hangs on
// the input hook. Empty output with status 0 means no rules, and so ends as allowed, unlike with
// ufw.
FirewallVerdict nftVerdict(const platform::ProcessResult& ruleset, qint64 port)
{
    FirewallVerdict verdict;
    if (ruleset.status != 0) {
        verdict.lines << QStringLiteral("Firewall (nftables): unknown (%1)").arg(unknownReason(ruleset));
        return verdict;
    }
    // Walk the input-hook chains: a rule for the port decides; otherwise the
    // strictest chain policy does.
    bool inInputChain = false;
    // Tells "no input filtering at all" apart from "filtered, but no rule for this port".
    bool anyInputChain = false;
    // Set by one dropping chain and not cleared by a later accepting one, since a packet has to
    // get past each chain on the hook.
    bool dropPolicy = false;
    for (const QString& raw : ruleset.output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("chain "))) {
            // Each chain starts as not input. Its type line, which nft prints ahead of the rules,
            // switches the flag on.
            inInputChain = false;
            continue;
        }
        if (line.startsWith(QLatin1String("type filter hook input"))) {
            inInputChain = true;
            anyInputChain = true;
            if (line.contains(QLatin1String("policy drop")) || line.contains(QLatin1String("policy reject")))
                dropPolicy = true;
            continue;
        }
        if (!inInputChain)
            continue;
        const qsizetype dport = line.indexOf(QLatin1String("tcp dport "));
        // The 10 is the length of "tcp dport ", which leaves the port, range or set at the start
        // of the clause.
        if (dport < 0 || !dportCovers(line.mid(dport + 10), port))
            continue;
        const bool accepts = line.endsWith(QLatin1String("accept"));
        // "reject" is searched for inside the line because nft may print more after it, as in
        // "reject with tcp reset".
        const bool refuses = line.endsWith(QLatin1String("drop")) || line.contains(QLatin1String(" reject"));
        // A line that names the port but ends in neither, such as a plain counter, decides
        // nothing, and the walk goes on.
        if (!accepts && !refuses)
            continue;
        verdict.port = accepts ? PortVerdict::allowed : PortVerdict::blocked;
        verdict.lines << QStringLiteral("Firewall (nftables): active")
                      << QStringLiteral("Port %1/tcp: %2 (rule: %3)")
                             .arg(port)
                             .arg(accepts ? QStringLiteral("allowed") : QStringLiteral("blocked"), line);
        return verdict;
    }
    if (!anyInputChain) {
        verdict.port = PortVerdict::allowed;
        verdict.lines << QStringLiteral("Firewall (nftables): no input filtering") << kFirewallOff;
        return verdict;
    }
    verdict.lines << QStringLiteral("Firewall (nftables): active");
    if (dropPolicy) {
        verdict.port = PortVerdict::blocked;
        verdict.lines << QStringLiteral("Port %1/tcp: blocked (no rule accepts it; the input policy drops)").arg(port);
    } else {
        verdict.port = PortVerdict::allowed;
        verdict.lines << QStringLiteral("Port %1/tcp: allowed (no rule for it; the input policy accepts)").arg(port);
    }
    return verdict;
}

} // namespace

// arg() replaces all occurrences of %1, so one call fills in both port numbers of the last line.
QStringList blockedAdvice(qint64 port)
{
    return {QStringLiteral("Other devices on your network (a phone, a TV, a browser on another computer) will"),
            QStringLiteral("NOT be able to reach this computer's Vandril server until you allow incoming"),
            QStringLiteral("connections to port %1/tcp in the firewall (with ufw: sudo ufw allow %1/tcp).").arg(port)};
}

FirewallVerdict firewallVerdict(const FirewallAnswers& answers)
{
    FirewallVerdict verdict;
    if (answers.ufwStatus)
        verdict = ufwVerdict(*answers.ufwStatus, answers.port);
    else if (answers.nftRuleset)
        verdict = nftVerdict(*answers.nftRuleset, answers.port);
    else
        verdict.lines << QStringLiteral("Firewall: unknown (neither ufw nor nft is installed)");
    // The empty string sets the advice apart with a blank line. Doing this here gives both parsers
    // the same ending.
    if (verdict.port == PortVerdict::blocked)
        verdict.lines << QString() << blockedAdvice(answers.port);
    return verdict;
}

} // namespace vandril::diagnostics
