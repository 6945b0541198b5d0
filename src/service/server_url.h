#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The address the application opens for the server: what counts as a valid
// one, and how a local address follows the LaunchAgent's port.
namespace vandril::service {

// An http or https URL whose host is "localhost", a dotted IPv4 address or a
// dotted host name. Spaces and tabs around it are ignored.
[[nodiscard]] bool isValidServerURL(const QString& text);

// The trimmed URL, or the default one when it does not parse.
[[nodiscard]] QUrl serverURLOrDefault(const QString& text);

// Whether `text` points at this machine's loopback: host "localhost" or
// "127.0.0.1".
[[nodiscard]] bool isLocalServerURL(const QString& text);

// The server's own loopback URL on `port` when `current` points at this
// machine and differs from it; nullopt when nothing is to change.
[[nodiscard]] std::optional<QString> localServerURLUpdate(const QString& current, qint64 port);

} // namespace vandril::service
