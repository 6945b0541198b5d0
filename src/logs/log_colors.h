#pragma once

#include "logs/log_level.h"

#include <QColor>
#include <QPalette>

// The records' colours as the log window draws them: the counterpart of the
// terminal's (log_terminal.h), on the widget palette.
namespace vandril::logs {

// The colour of a semantic role on `palette`: the text roles come from the
// palette itself, orange and red (which no palette role carries) from a
// light and a dark variant chosen by the palette's base colour.
[[nodiscard]] QColor resolveColor(LogColor role, const QPalette& palette);

} // namespace vandril::logs
