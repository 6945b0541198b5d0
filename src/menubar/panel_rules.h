#pragma once

#include "service/service_state.h"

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

// The service's state in words, for the panel, the tray's tooltip and its
// menu. Decided in this order: not installed (installing or not), working,
// stopped (masked or not), running but not responding, running.
[[nodiscard]] StatusLine statusLine(const service::ServiceState& state);

// What the service manager does with the job beyond our definition: masked
// (it will not start), or overridden (drop-ins, another unit file); empty
// when neither.
[[nodiscard]] QString definitionNote(const service::ServiceState& state);

// "v" short version " (" build ")", each missing value shown as "?".
[[nodiscard]] QString versionLine(const QString& shortVersion, const QString& build);

[[nodiscard]] bool isPortInRange(qint64 value);

} // namespace vandril::menubar
