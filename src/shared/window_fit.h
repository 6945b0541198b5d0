#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QStringView>

#include <optional>

// Where a new window goes: inside the part of its screen that panels and
// docks leave free, title bar included, so that its title and close button
// are never off screen, whatever size it asked for.
namespace vandril::app {

// What the title bar and borders add around a window's content before the
// desktop has said (a window not yet shown has no frame).
inline constexpr QMargins kAssumedFrame{4, 38, 4, 4};

struct WindowFit {
    // The content size the window would like.
    QSize wanted;
    // The window it belongs to (its frame), or the free area itself: the
    // new window is centred on it.
    QRect around;
    // The screen's free area.
    QRect available;
    // The frame around the content.
    QMargins frame = kAssumedFrame;
};

// The free area to fit a new window in: what the desktop's shell says of the
// screen, where it lies on the screen, within what the toolkit knows of it.
// The toolkit learns the free area from the X server; a Wayland desktop
// tells it nothing, so there its free area is the whole screen, panels and all.
[[nodiscard]] QRect freeAreaOf(const QRect& screen, const QRect& toolkitSays, const std::optional<QRect>& shellSays);

// The content geometry: `wanted`, made smaller where the free area is, then
// centred, frame and all, on `around` and moved back inside the free area.
[[nodiscard]] QRect fitWindow(const WindowFit& fit);

// `topLeft` moved just far enough that a `size` box lies inside `area`;
// where it cannot fit, its top and left edges stay in view.
[[nodiscard]] QPoint keptInside(QPoint topLeft, QSize size, const QRect& area);

// The frame between a shown window's `frame` and `content` geometries, or
// kAssumedFrame while the desktop has drawn none.
[[nodiscard]] QMargins frameAround(const QRect& frame, const QRect& content);

// The size a page's window.open() asked for, or `fallback` where it named
// none (the engine reports 0 then).
[[nodiscard]] QSize requestedWindowSize(QSize requested, QSize fallback);

// Whether the panel's window and the first-run sheet draw their own frame
// rather than take a title bar. On Wayland where the compositor draws none
// (GNOME's), Qt 6.4 draws its own, with minimise and maximise buttons
// whatever the window allows (a maximise button on a panel of fixed size, a
// minimise button that hides a sheet and leaves its window blocked) and the
// title cut short on a narrow window; where title bars are switched off
// there is none at all. `platformName` is the toolkit's ("wayland", "xcb"),
// `currentDesktop` as XDG_CURRENT_DESKTOP names it, `titleBarsOff` whether
// the user switched the toolkit's title bars off.
[[nodiscard]] bool drawsOwnFrame(QStringView platformName, QStringView currentDesktop, bool titleBarsOff);

} // namespace vandril::app
