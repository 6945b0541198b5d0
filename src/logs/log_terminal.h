#pragma once

#include "logs/log_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The records as a terminal shows them, for `logs` on a terminal: the
// counterpart of the window's colours (log_colors.h), on Qt Core alone.
namespace vandril::logs {

// The ANSI escape sequence that draws text in `role`; empty for the
// terminal's own text colour.
[[nodiscard]] QByteArrayView ansiColour(LogColor role);

// C0 controls (but tab) become their Control Pictures, DEL and C1 controls a
// replacement character: escape sequences in a log must not reach a terminal.
// Bidirectional controls are shown as the log window shows them, so a line
// cannot reorder what follows it.
[[nodiscard]] QString withVisibleControls(QString text);

// Appends the record's display text to `out`, coloured by its level, its
// controls made visible, followed by a line feed.
void appendTerminalLine(const LogLine& line, QByteArray& out);

} // namespace vandril::logs
