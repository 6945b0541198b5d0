#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <utility>

namespace vandril::logs {

// Cuts a byte stream into lines at line feeds, whatever size its pieces
// arrive in. The bytes after the last line feed wait for the next piece;
// empty lines are skipped, as the viewer never shows them.
class LineSplitter {
public:
    template <typename OnLine>
    void feed(QByteArrayView bytes, OnLine&& onLine)
    {
        if (bytes.isEmpty())
            return;
        QByteArray joined;
        QByteArrayView view = bytes;
        if (!m_carry.isEmpty()) {
            joined = std::exchange(m_carry, QByteArray());
            joined.append(bytes);
            view = joined;
        }
        qsizetype position = 0;
        while (true) {
            const qsizetype newline = view.indexOf('\n', position);
            if (newline < 0)
                break;
            if (newline > position)
                onLine(view.sliced(position, newline - position));
            position = newline + 1;
        }
        m_carry = view.sliced(position).toByteArray();
    }

    // The unfinished last line.
    [[nodiscard]] const QByteArray& carry() const { return m_carry; }
    void clear() { m_carry.clear(); }

private:
    QByteArray m_carry;
};

} // namespace vandril::logs
