#pragma once

#include "logs/log_display.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>

namespace vandril::logs {

// The longest line kept, in bytes: a little under the view's display cut,
// so that a capped line, its "… (truncated)" marker included, is shown whole
// and the view's own cut never hides the marker.
inline constexpr qsizetype maxLineBytes = maxShownLineLength - 64;

// Cuts a byte stream into lines at line feeds, whatever size its pieces
// arrive in. The bytes after the last line feed wait for the next piece;
// empty lines are skipped, as the viewer never shows them. A line longer
// than the cap keeps its first `cap` bytes and the rest is skipped up to the
// next line feed, so a file without line feeds costs no more memory than the
// cap, whatever its size.
class LineSplitter {
public:
    explicit LineSplitter(qsizetype cap = maxLineBytes) : m_cap(std::max<qsizetype>(cap, 1)) {}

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
        // Keeps the buffer: the next unfinished line reuses it.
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
