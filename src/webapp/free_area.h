#pragma once

#include <QRect>

#include <functional>

class QScreen;

namespace vandril::webapp {

// The part of a screen that the desktop's panels leave free, as the window
// process has learnt it; where new windows are fitted.
using FreeArea = std::function<QRect(const QScreen& screen)>;

// `freeArea`'s answer, or the toolkit's where there is no `freeArea`.
[[nodiscard]] QRect freeAreaOn(const QScreen& screen, const FreeArea& freeArea);

} // namespace vandril::webapp
