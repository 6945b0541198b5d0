#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the panel's pop-up opens. Pure: what the tray said and the screens
// come in as values.
namespace vandril::app {

// One screen: all of it, and the part that panels and docks leave free.
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// What is known of the tray icon's place when the panel opens.
struct PanelAnchor {
    // The icon's rectangle on the screen: XEmbed trays tell it.
    std::optional<QRect> icon;
    // Where a StatusNotifierItem host asked the icon to open, with its last
    // click; (0, 0) is what hosts send when they do not know.
    std::optional<QPoint> requested;
    // The mouse pointer, for when neither is known.
    QPoint pointer;
};

// The panel's top-left corner. Next to where the tray asked, else next to
// the icon: below it on a top bar, above it on a bottom one, beside it on a
// side one (the screen edge nearest to it). Without either, at the corner
// of the screen nearest to the pointer. Always inside the available part of
// the screen it opens on; `screens` lists the primary screen first.
[[nodiscard]] QPoint panelOrigin(const PanelAnchor& anchor, QSize panel, const QList<ScreenArea>& screens);

} // namespace vandril::app
