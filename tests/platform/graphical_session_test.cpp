/*
 * Checks by a table when hasGraphicalSession says that windows can be shown, given display values
 * instead of the process's own environment.
 */
#include "platform/graphical_session.h"

#include <gtest/gtest.h>

namespace vandril::platform {
namespace {

TEST(GraphicalSession, WindowsNeedADisplayTheToolkitCanReach)
{
    struct Case {
        DisplayEnvironment environment;
        bool expected;
    };
    // With no platform named, either display will do; a name picks its own, so wayland with :1
    // alone is false. In a list one reachable entry is enough: wayland;xcb passes with :0.
    // offscreen and vnc need no display, and options after the colon do not change that. A lone
    // space counts as unset.
    const Case cases[] = {
        {{QString(), QString(), QString()}, false},
        {{QStringLiteral(" "), QString(), QString()}, false},
        {{QStringLiteral(":0"), QString(), QString()}, true},
        {{QString(), QStringLiteral("wayland-0"), QString()}, true},
        {{QString(), QString(), QStringLiteral("offscreen")}, true},
        {{QString(), QString(), QStringLiteral("xcb")}, false},
        {{QStringLiteral(":1"), QString(), QStringLiteral("xcb")}, true},
        {{QStringLiteral(":1"), QString(), QStringLiteral("wayland")}, false},
        {{QString(), QStringLiteral("wayland-1"), QStringLiteral("wayland-egl")}, true},
        {{QString(), QString(), QStringLiteral("wayland;xcb")}, false},
        {{QStringLiteral(":0"), QString(), QStringLiteral("wayland;xcb")}, true},
        {{QString(), QString(), QStringLiteral("vnc:size=800x600")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QString(c.environment.display + u'|' + c.environment.waylandDisplay + u'|' + c.environment.qpaPlatform)
                .toStdString());
        EXPECT_EQ(hasGraphicalSession(c.environment), c.expected);
    }
}

} // namespace
} // namespace vandril::platform
