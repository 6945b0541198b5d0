#pragma once

#include "logs/log_level.h"

#include <QList>
#include <QString>

#include <utility>

namespace vandril::logs {

// Where a line came from: a structured (JSON) record shows its level as a
// label; a plain-text line already says its level in its own words; a
// notice is the viewer's own and passes every level filter.
enum class LineKind { structured, plain, notice };

// One shown log line. Immutable once made: the text view decides what it has
// already drawn by `id`, so a record must never change under it. Lists of
// records are copied freely (the strings are implicitly shared).
class LogLine {
public:
    LogLine() = default;
    LogLine(quint64 id, QString time, LogLevel level, QString message, QString raw, QString rawLower,
            LineKind kind = LineKind::structured)
        : m_id(id)
        , m_time(std::move(time))
        , m_level(level)
        , m_message(std::move(message))
        , m_raw(std::move(raw))
        , m_rawLower(std::move(rawLower))
        , m_kind(kind)
    {
    }

    [[nodiscard]] quint64 id() const { return m_id; }
    // "HH:mm:ss", a fallback text, or empty.
    [[nodiscard]] const QString& time() const { return m_time; }
    [[nodiscard]] LogLevel level() const { return m_level; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const QString& raw() const { return m_raw; }
    // `raw` after full Unicode lower-casing; what the search filter matches.
    [[nodiscard]] const QString& rawLower() const { return m_rawLower; }
    [[nodiscard]] LineKind kind() const { return m_kind; }

    friend bool operator==(const LogLine&, const LogLine&) = default;

private:
    quint64 m_id = 0;
    QString m_time;
    LogLevel m_level = LogLevel::unknown;
    QString m_message;
    QString m_raw;
    QString m_rawLower;
    LineKind m_kind = LineKind::structured;
};

// The counter line identifiers are drawn from. Whoever reads a log owns one;
// every parsed line and every notice takes the next value.
class IdentifierSource {
public:
    IdentifierSource() = default;
    explicit IdentifierSource(quint64 next) : m_next(next) {}

    [[nodiscard]] quint64 draw() { return m_next++; }
    [[nodiscard]] quint64 peek() const { return m_next; }

private:
    quint64 m_next = 0;
};

} // namespace vandril::logs
