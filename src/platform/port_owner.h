#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vandril::platform {

// A program listening on a TCP port.
struct PortOwner {
    QString program; // empty when the process cannot be seen (another user's)
    qint64 pid = 0;  // 0 when unknown
    QString executable; // the program's file; empty when unknown
};

// Who listens on a local TCP port, from the system's socket table; nullopt
// when nobody does.
using PortOwnerLookup = std::function<std::optional<PortOwner>(quint16 port)>;

[[nodiscard]] std::optional<PortOwner> listeningProcess(quint16 port);

} // namespace vandril::platform
