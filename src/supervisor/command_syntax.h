#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace vandril::launchctl {

// The domain or the service a verb acts on.
struct Target {
    uid_t uid = 0;
    QString label; // empty for a domain
};

// "gui/<uid>" (withLabel false) or "gui/<uid>/<label>"; nullopt for
// anything else.
[[nodiscard]] std::optional<Target> parseTarget(const QString& text, bool withLabel);

// Prints the usage to standard error and returns the status it exits with.
int usage();

} // namespace vandril::launchctl
