/*
 * Pins down how a window is sized and placed, through tables of inputs and exact expected results.
 * The steps are tested apart: the fitted rectangle, the free area, the frame's margins, the
 * requested size and who draws the frame. The functions take plain rectangles, sizes and strings,
 * so no window has to be shown. SCOPED_TRACE tells which table row a failure belongs to.
 */
#include "shared/window_fit.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace vandril::app {
namespace {

TEST(WindowFit, AWindowStaysInsideTheFreeAreaTitleBarIncluded)
{
    // Left, top, right, bottom: a framed window is 8 wider and 42 taller than its client area. At
    // 1280x800 that leaves 758 of the wanted 780 in height, and the client starts at (1280 - 1188)
    // / 2 + 4 = 50.
    const QMargins frame{4, 38, 4, 4};
    const struct {
        const char* name;
        QSize wanted;
        QRect around;
        QRect available;
        QRect expected;
    } cases[] = {
        // The web window on an 800-pixel screen: shorter, title bar in view.
        {"web window, small screen", {1180, 780}, {0, 0, 1280, 800}, {0, 0, 1280, 800}, {50, 38, 1180, 758}},
        {"web window, large screen", {1180, 780}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {370, 167, 1180, 780}},
        // A top panel takes 32 pixels; the popup centres on its opener.
        {"popup on its opener", {600, 500}, {100, 100, 1188, 818}, {0, 32, 1280, 768}, {394, 276, 600, 500}},
        {"popup near the corner", {600, 500}, {1000, 600, 400, 300}, {0, 0, 1280, 800}, {676, 296, 600, 500}},
        {"second screen", {1180, 780}, {1280, 0, 1024, 768}, {1280, 0, 1024, 768}, {1284, 38, 1016, 726}},
        {"larger than any screen", {5000, 5000}, {0, 0, 1280, 800}, {0, 0, 1280, 800}, {4, 38, 1272, 758}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect fitted = fitWindow({c.wanted, c.around, c.available, frame});
        EXPECT_EQ(fitted, c.expected);
        // The result is the client area, so the frame is added back before asking whether it fits.
        // Near the corner, centring would put the framed popup at x = 896; it moves back to 1280 -
        // 608 = 672, and its client to 676.
        EXPECT_TRUE(c.available.contains(fitted.marginsAdded(frame)));
    }
}

TEST(WindowFit, TheFreeAreaIsWhatTheShellSaysWhereTheToolkitKnowsOnlyTheScreen)
{
    const QRect screen{0, 0, 1280, 800};
    const struct {
        const char* name;
        QRect toolkitSays;
        std::optional<QRect> shellSays;
        QRect expected;
    } cases[] = {
        // Plasma on Wayland: a 44-pixel panel at the bottom that only the shell knows of.
        {"Plasma on Wayland", screen, QRect(0, 0, 1280, 756), {0, 0, 1280, 756}},
        {"no shell answers", screen, std::nullopt, screen},
        // On X11 both know; the smaller wins where they differ.
        {"both know", {0, 0, 1280, 756}, QRect(0, 0, 1280, 756), {0, 0, 1280, 756}},
        {"the toolkit knows of another panel", {0, 32, 1280, 768}, QRect(0, 0, 1280, 756), {0, 32, 1280, 724}},
        {"an answer off the screen", screen, QRect(1280, 0, 1024, 724), screen},
        {"an empty answer", screen, QRect(), screen},
        {"an answer apart from the toolkit's", {0, 0, 1280, 400}, QRect(0, 500, 1280, 300), {0, 0, 1280, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell's answer can only shrink the toolkit's: 32 to 800 and 0 to 756 overlap in 32
        // to 756, a height of 724. Where the two share nothing, the toolkit's area stands.
        EXPECT_EQ(freeAreaOf(screen, c.toolkitSays, c.shellSays), c.expected);
    }
}

TEST(WindowFit, TheFrameIsMeasuredOnceTheDesktopHasDrawnIt)
{
    // Differences between outer and inner edges: the top is 100 - 71 = 29, the bottom (71 + 809) -
    // (100 + 776) = 4.
    EXPECT_EQ(frameAround({100, 71, 1188, 809}, {104, 100, 1180, 776}), QMargins(4, 29, 4, 4));
    // Not shown yet, or shown without decorations.
    EXPECT_EQ(frameAround({100, 100, 1180, 780}, {100, 100, 1180, 780}), kAssumedFrame);
}

TEST(WindowFit, APopupGetsTheSizeItAskedFor)
{
    const QSize fallback{900, 640};
    const struct {
        QSize requested;
        QSize expected;
    } cases[] = {
        {{600, 500}, {600, 500}}, {{1200, 300}, {1200, 300}}, {{0, 0}, fallback},
        {{600, 0}, fallback},     {{-1, -1}, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested.width() << "x" << c.requested.height());
        // One usable side is not enough: 600x0 becomes 900x640, not 600x640.
        EXPECT_EQ(requestedWindowSize(c.requested, fallback), c.expected);
    }
}

// GNOME's compositor leaves title bars to its Wayland clients, and Qt 6.4's
// own offers minimise and maximise whatever the window allows.
TEST(WindowFit, WhereOnlyTheToolkitWouldDrawATitleBarTheWindowDrawsItsOwnFrame)
{
    const struct {
        const char* platform;
        const char* desktop;
        bool titleBarsOff;
        bool own;
    } cases[] = {
        {"wayland", "GNOME", false, true},     {"wayland", "ubuntu:GNOME", false, true},
        {"wayland-egl", "gnome", false, true}, {"wayland", "KDE", false, false},
        {"wayland", "sway", false, false},     {"wayland", "", false, false},
        {"wayland", "KDE", true, true},        {"xcb", "GNOME", false, false},
        {"xcb", "KDE", true, false},           {"offscreen", "GNOME", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.desktop + (c.titleBarsOff ? " off" : ""));
        // The desktop name may be one entry of a colon-separated list, in either case.
        // Switched-off title bars matter on Wayland but not on xcb.
        EXPECT_EQ(drawsOwnFrame(QString::fromUtf8(c.platform), QString::fromUtf8(c.desktop), c.titleBarsOff), c.own);
    }
}

} // namespace
} // namespace vandril::app
