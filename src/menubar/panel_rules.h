#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The decisions of the panel that need no widgets.
namespace vandril::menubar {

enum class StatusColour { Orange, Grey, Green };

struct StatusLine {
    QString text;
    StatusColour colour = StatusColour::Orange;
    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// Decided in this order: not installed (installing or not), working,
// stopped, running but not responding, running.
[[nodiscard]] StatusLine statusLine(bool installed, bool working, bool running, qint64 port, bool responding = true);

// "v" short version " (" build ")", each missing value shown as "?".
[[nodiscard]] QString versionLine(const QString& shortVersion, const QString& build);

[[nodiscard]] bool isPortInRange(qint64 value);

} // namespace vandril::menubar
