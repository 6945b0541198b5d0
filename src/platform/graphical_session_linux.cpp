/*
 * Decides from environment variables whether the toolkit could open a window.
 * hasGraphicalSession() works only on the values it is given, which currentDisplayEnvironment()
 * reads from the process.
 */
#include "platform/graphical_session.h"

#include <QStringList>

namespace vandril::platform {

bool hasGraphicalSession(const DisplayEnvironment& environment)
{
    const bool x11 = !environment.display.trimmed().isEmpty();
    const bool wayland = !environment.waylandDisplay.trimmed().isEmpty();
    const QStringList platforms = environment.qpaPlatform.split(u';', Qt::SkipEmptyParts);
    if (platforms.isEmpty())
        return x11 || wayland;
    // The toolkit tries each named platform in turn; one that needs no
    // display (offscreen, a VNC server) always starts.
    for (QString platform : platforms) {
        // Drops options after a colon, so "xcb:option" compares as "xcb". For "xcb;wayland" with
        // only a Wayland display set, the first name fails and the second succeeds.
        platform = platform.section(u':', 0, 0).trimmed();
        if (platform == QLatin1String("xcb")) {
            if (x11)
                return true;
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            if (wayland)
                return true;
        } else if (!platform.isEmpty()) {
            return true;
        }
    }
    return false;
}

DisplayEnvironment currentDisplayEnvironment()
{
    return {qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
            qEnvironmentVariable("QT_QPA_PLATFORM")};
}

bool toolkitTitleBarsOff()
{
    // Being set is enough: a value of 0 also gives true.
    return qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION");
}

} // namespace vandril::platform
