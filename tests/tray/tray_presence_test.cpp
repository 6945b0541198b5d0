// Where the panel lives, with the tray's availability given by hand.

#include "tray/tray_presence.h"

#include <gtest/gtest.h>

#include <vector>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;
using app::PanelHome;

// One call of decideTrayPresence and its expected answer. `at` counts from the start of the story,
// not from the check before, so the checks of a story must stand in rising time.
struct Check {
    std::chrono::milliseconds at;
    bool trayAvailable;
    PanelHome home; // expected
    // Left out, it still asserts: each check compares it, so a row without it says that nothing is
    // explained at that step.
    bool explain = false;
};

struct Story {
    const char* name;
    std::vector<Check> checks;
};

TEST(TrayPresence, DecidesOverAStoryOfChecks)
{
    // The times pin a grace of 3000 ms, counted from the first check that misses the tray. In the
    // "tray lost" story that is 50000, so 52000 still gives Tray and 53000 gives Window. In the
    // quick restart the return at 6000 clears the count: at 9000 only 2000 ms have passed since
    // 7000, though 4000 have since 5000.
    const Story stories[] = {
        {"tray available now", {{0ms, true, PanelHome::Tray}, {1000ms, true, PanelHome::Tray}}},
        {"tray available later, within the grace time: no window ever",
         {{0ms, false, PanelHome::Undecided}, {1000ms, false, PanelHome::Undecided}, {2000ms, true, PanelHome::Tray}}},
        {"tray never: the window after the grace time, explained once",
         {{0ms, false, PanelHome::Undecided},
          {2999ms, false, PanelHome::Undecided},
          {3000ms, false, PanelHome::Window, true},
          {4000ms, false, PanelHome::Window},
          {60000ms, false, PanelHome::Window}}},
        {"tray appears after the window was shown: back to the tray",
         {{0ms, false, PanelHome::Undecided}, {3000ms, false, PanelHome::Window, true}, {9000ms, true, PanelHome::Tray}}},
        {"tray lost: the window once it stays away for the grace time",
         {{0ms, true, PanelHome::Tray},
          {50000ms, false, PanelHome::Tray},
          {52000ms, false, PanelHome::Tray},
          {53000ms, false, PanelHome::Window, true},
          {60000ms, true, PanelHome::Tray}}},
        {"a tray host restarting quickly does not flash the window",
         {{0ms, true, PanelHome::Tray}, {5000ms, false, PanelHome::Tray}, {6000ms, true, PanelHome::Tray},
          {7000ms, false, PanelHome::Tray}, {9000ms, false, PanelHome::Tray}, {10000ms, true, PanelHome::Tray}}},
        {"lost twice: the explanation is said only once",
         {{0ms, false, PanelHome::Undecided}, {3000ms, false, PanelHome::Window, true}, {4000ms, true, PanelHome::Tray},
          {5000ms, false, PanelHome::Tray}, {8000ms, false, PanelHome::Window, false}}},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        // Made anew for each story, so neither a running grace time nor an explanation already
        // given leaks into the next one.
        app::TrayPresence presence;
        for (const Check& c : story.checks) {
            SCOPED_TRACE(testing::Message() << "at " << c.at.count() << " ms");
            const app::TrayPresenceStep step = app::decideTrayPresence(presence, c.trayAvailable, c.at);
            EXPECT_EQ(step.presence.home, c.home);
            EXPECT_EQ(step.explain, c.explain);
            // The decision keeps no state of its own; what it remembers travels in this value.
            // Without handing it on, every check would look like the first and no grace time could
            // run out.
            presence = step.presence;
        }
    }
}

TEST(TrayPresence, ATrayOfTheIconsKindIsNeededOnceTheIconExists)
{
    using app::TrayIconKind;
    struct Case {
        const char* name;
        // Empty while no icon has been made; then a host of either kind is enough.
        std::optional<TrayIconKind> icon;
        // Filled by position: the StatusNotifierItem host first, the XEmbed tray second.
        app::TrayHosts hosts;
        bool reachable;
    };
    const Case cases[] = {
        {"no icon, no tray", std::nullopt, {false, false}, false},
        {"no icon, StatusNotifierItem host", std::nullopt, {true, false}, true},
        {"no icon, XEmbed tray", std::nullopt, {false, true}, true},
        {"D-Bus icon, its host", TrayIconKind::StatusNotifierItem, {true, false}, true},
        {"D-Bus icon, only an XEmbed tray", TrayIconKind::StatusNotifierItem, {false, true}, false},
        {"XEmbed icon, its tray", TrayIconKind::XEmbed, {false, true}, true},
        {"XEmbed icon, only a StatusNotifierItem host", TrayIconKind::XEmbed, {true, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::trayReachable(c.icon, c.hosts), c.reachable);
    }
    // With both on offer StatusNotifierItem wins, so the order of preference is part of what is
    // tested.
    EXPECT_EQ(app::iconKindFor({true, true}), TrayIconKind::StatusNotifierItem);
    EXPECT_EQ(app::iconKindFor({false, true}), TrayIconKind::XEmbed);
}

TEST(TrayPresence, OnWaylandThePanelOpensInItsOwnWindow)
{
    using app::PanelPlacement;
    EXPECT_EQ(app::panelPlacement(u"wayland"), PanelPlacement::OwnWindow);
    // A comparison with plain "wayland" alone would miss this platform name.
    EXPECT_EQ(app::panelPlacement(u"wayland-egl"), PanelPlacement::OwnWindow);
    EXPECT_EQ(app::panelPlacement(u"xcb"), PanelPlacement::NextToIcon);
    EXPECT_EQ(app::panelPlacement(u"offscreen"), PanelPlacement::NextToIcon);
}

} // namespace
} // namespace vandril::test
