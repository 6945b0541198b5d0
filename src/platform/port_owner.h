#pragma once

#include <QByteArrayView>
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

// Who holds the address the server binds (127.0.0.1) on a TCP port, from the
// system's socket table; nullopt when nobody does. A listener elsewhere, on
// [::1] or 127.0.0.2 say, does not keep the server from starting, so it is
// never the reason it did not.
using PortOwnerLookup = std::function<std::optional<PortOwner>(quint16 port)>;

[[nodiscard]] std::optional<PortOwner> listeningProcess(quint16 port);

// Whether a listener on the local address `hexAddress`, as the socket table
// writes it (8 or 32 hex digits, each 32-bit word in the machine's byte
// order), takes 127.0.0.1 from a server on the same port: 127.0.0.1 itself,
// the IPv4 any-address, and the IPv6 any-address (which takes IPv4 too unless
// its program said otherwise, which the table does not show).
[[nodiscard]] bool holdsServerAddress(QByteArrayView hexAddress);

} // namespace vandril::platform
