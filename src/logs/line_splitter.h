#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>

namespace vandril::logs {

// The longest line read as one record, in bytes. A JSON record holding a
// stack or a request body runs to hundreds of kilobytes and is still one
// record; past this a line is only the start of one. The line is held whole
// while it is read, and reading it costs up to 13 times its length for a
// moment: at this bound at most 31 ms and 52 MB of the window's main thread
// and memory, where 16 MiB would cost 127 ms and 202 MB
// (bench/logs/long_record_bench.cpp).
inline constexpr qsizetype maxRecordBytes = 4 * 1024 * 1024;

// Cuts a byte stream into lines at line feeds, whatever size its pieces
// arrive in. The bytes after the last line feed wait for the next piece;
// empty lines are skipped, as the viewer never shows them. A line longer
// than the cap keeps its first `cap` bytes and the rest is skipped up to the
// next line feed, so a file without line feeds costs no more memory than the
// cap, whatever its size.
class LineSplitter {
public:
    explicit LineSplitter(qsizetype cap = maxRecordBytes)
        : m_cap(std::max<qsizetype>(cap, 1))
    {
    }

    // Calls `onLine(QByteArrayView line, bool truncated)` for each finished
    // line; `truncated` when bytes past the cap were skipped.
    template <typename OnLine>
    void feed(QByteArrayView bytes, OnLine&& onLine)
    {
        qsizetype position = 0;
        while (position < bytes.size()) {
            const qsizetype newline = bytes.indexOf('\n', position);
            const qsizetype end = newline < 0 ? bytes.size() : newline;
            const QByteArrayView piece = bytes.sliced(position, end - position);
            position = end + 1;
            if (newline >= 0 && m_carry.isEmpty() && !m_truncated) {
                // A whole line inside this piece: handed on without a copy.
                if (!piece.isEmpty())
                    onLine(piece.first(std::min(piece.size(), m_cap)), piece.size() > m_cap);
                continue;
            }
            keep(piece);
            if (newline >= 0)
                finish(onLine);
        }
    }

    // Hands on the unfinished last line, if any, as if a line feed followed.
    template <typename OnLine>
    void finish(OnLine&& onLine)
    {
        if (!m_carry.isEmpty())
            onLine(QByteArrayView(m_carry), m_truncated);
        // Keeps a buffer of a usual size for the next unfinished line; one
        // that a long record grew is given back.
        if (m_carry.capacity() > keptCapacity)
            m_carry = QByteArray();
        else
            m_carry.truncate(0);
        m_truncated = false;
    }

    // The kept part of the unfinished last line; never longer than the cap.
    [[nodiscard]] const QByteArray& carry() const { return m_carry; }
    [[nodiscard]] qsizetype cap() const { return m_cap; }
    void clear()
    {
        m_carry.clear();
        m_truncated = false;
    }

private:
    static constexpr qsizetype keptCapacity = 256 * 1024;

    void keep(QByteArrayView piece)
    {
        const qsizetype room = m_cap - m_carry.size();
        if (piece.size() > room) {
            m_truncated = true;
            piece = piece.first(room);
        }
        m_carry.append(piece);
    }

    qsizetype m_cap;
    QByteArray m_carry;
    bool m_truncated = false;
};

} // namespace vandril::logs
