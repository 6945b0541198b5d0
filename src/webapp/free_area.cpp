/*
 * Falls back to Qt's available geometry when the FreeArea function is empty.
 */
#include "webapp/free_area.h"

#include <QScreen>

namespace vandril::webapp {

QRect freeAreaOn(const QScreen& screen, const FreeArea& freeArea)
{
    return freeArea ? freeArea(screen) : screen.availableGeometry();
}

} // namespace vandril::webapp
