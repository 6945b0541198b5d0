#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vandril::demo {

// Strict decimal port: digits only, 1..65535. Anything else is refused so a
// typo in the service definition fails loudly instead of binding elsewhere.
[[nodiscard]] std::optional<quint16> parsePort(const QString& text);

// A positive decimal byte count, or nullopt.
[[nodiscard]] std::optional<qint64> parseByteCount(const QString& text);

// Misbehaviour on request, for trying the companion against a failing server.
struct Faults {
    std::optional<int> exitAtStart;
    std::optional<int> crashAfterMs;
    std::optional<int> healthStatus;
    int delayMs = 0;
};

struct FaultsReading {
    Faults faults;
    // Non-empty when the file exists but could not be used as a whole or in part.
    QString problem;
};

// Reads `path`; a missing file means no faults.
[[nodiscard]] FaultsReading readFaults(const QString& path);

struct Reply {
    int status = 200;
    QByteArray body;
};

// The update endpoint's answer. `settingsPath` may hold a reply to serve
// instead of the default; `applyRequestPath` existing marks an apply request.
[[nodiscard]] Reply updateReply(const QString& settingsPath, const QString& applyRequestPath);

[[nodiscard]] bool isHttpStatus(qint64 status);

} // namespace vandril::demo
