// Where the panel's pop-up opens: next to where the tray asked or where the
// icon is, inside the free part of the screen.

#include "tray/panel_placement.h"

#include <gtest/gtest.h>

namespace vandril::test {
namespace {

using app::PanelAnchor;
using app::ScreenArea;

TEST(PanelPlacement, OpensNextToWhereTheTrayAskedOrTheIconElseAtTheNearestCornerAlwaysOnScreen)
{
    const QRect whole(0, 0, 1280, 800);
    const ScreenArea bare{whole, whole};
    // A top bar of 30 pixels and a bottom panel of 44, each kept free of windows.
    const ScreenArea topBar{whole, QRect(0, 30, 1280, 770)};
    const ScreenArea bottomPanel{whole, QRect(0, 0, 1280, 756)};
    const ScreenArea second{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080)};
    const QSize panel(250, 400);
    struct Case {
        const char* name;
        PanelAnchor anchor;
        QList<ScreenArea> screens;
        QPoint expected;
    };
    const Case cases[] = {
        // XEmbed trays say where the icon is.
        {"top bar: under the icon, centred", {QRect(600, 0, 24, 24), {}, {}}, {bare}, {486, 28}},
        {"top right corner: pulled inside", {QRect(1256, 0, 24, 24), {}, {}}, {bare}, {1030, 28}},
        {"bottom bar: above the icon", {QRect(600, 776, 24, 24), {}, {}}, {bare}, {486, 372}},
        {"left bar: beside the icon", {QRect(0, 300, 24, 24), {}, {}}, {bare}, {28, 111}},
        {"right bar: beside the icon", {QRect(1256, 300, 24, 24), {}, {}}, {bare}, {1002, 111}},
        {"bottom right corner: above, pulled inside", {QRect(1256, 780, 24, 20), {}, {}}, {bare}, {1030, 376}},
        {"an icon in a panel outside the free area: above it, not in a corner",
         {QRect(1200, 776, 24, 24), {}, {}},
         {bottomPanel},
         {1030, 356}},
        // StatusNotifierItem hosts say where they were clicked, and Qt does not.
        {"a click in a top bar: below the bar, under the click", {{}, QPoint(1003, 15), {}}, {topBar}, {878, 30}},
        {"a click on a bottom panel, pointer elsewhere: above the panel",
         {{}, QPoint(1180, 770), QPoint(3, 3)},
         {bottomPanel},
         {1030, 356}},
        {"where the tray asked wins over the pointer", {{}, QPoint(600, 10), QPoint(5, 790)}, {bare}, {475, 15}},
        {"a click on the second screen opens there", {{}, QPoint(3100, 10), {}}, {bare, second}, {2950, 15}},
        // Nothing known: the corner nearest to the pointer.
        {"no position, pointer top right", {{}, {}, {1200, 10}}, {bare}, {1026, 4}},
        {"no position, pointer bottom left", {{}, {}, {5, 790}}, {bare}, {4, 396}},
        {"no position, pointer under a top bar", {{}, {}, {1200, 10}}, {topBar}, {1026, 34}},
        {"(0, 0) is a host that does not know", {{}, QPoint(0, 0), {1200, 790}}, {bare}, {1026, 396}},
        {"empty rectangle counts as none", {QRect(), {}, {1200, 790}}, {bare}, {1026, 396}},
        {"icon on no screen counts as none", {QRect(3000, 0, 24, 24), {}, {10, 10}}, {bare}, {4, 4}},
        {"pointer on no screen: the primary one", {{}, {}, {-50, -50}}, {bare, second}, {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = app::panelOrigin(c.anchor, panel, c.screens);
        EXPECT_EQ(at, c.expected);
        const bool inside = std::any_of(c.screens.begin(), c.screens.end(), [&](const ScreenArea& screen) {
            return screen.available.contains(QRect(at, panel));
        });
        EXPECT_TRUE(inside) << "the panel leaves the free part of the screen";
    }
}

} // namespace
} // namespace vandril::test
