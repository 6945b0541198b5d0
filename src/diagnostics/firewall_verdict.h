#pragma once

#include "platform/process_runner.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vandril::diagnostics {

// What the firewall tools answered. A tool that is not installed has no
// answer; ufw is asked first because, where it is installed, it owns the
// rules nftables would show.
struct FirewallAnswers {
    qint64 port = 0;
    std::optional<platform::ProcessResult> ufwStatus; // ufw status verbose
    std::optional<platform::ProcessResult> nftRuleset; // nft list ruleset
};

enum class PortVerdict { allowed, blocked, unknown };

struct FirewallVerdict {
    PortVerdict port = PortVerdict::unknown;
    QStringList lines;
};

// Whether other devices on the network can reach the server's port, read
// from the firewall's own rules. Pure, so each rule shape is tested alone.
[[nodiscard]] FirewallVerdict firewallVerdict(const FirewallAnswers& answers);

// The closing advice when the port is blocked, naming the port.
[[nodiscard]] QStringList blockedAdvice(qint64 port);

} // namespace vandril::diagnostics
