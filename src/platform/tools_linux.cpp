/*
 * Fills in the paths of the helper programs: two lie inside the application's bundle and follow
 * its location, the other four are fixed absolute paths, and none is checked for existence here.
 */
#include "platform/tools.h"

#include "platform/bundle_info.h"

namespace vandril::platform {

ToolPaths ToolPaths::forBundle(const BundleInfo& bundle)
{
    ToolPaths paths;
    paths.launchctl = bundle.bundlePath + QStringLiteral("/Contents/Helpers/launchctl");
    paths.webWindow = bundle.bundlePath + QStringLiteral("/Contents/Helpers/vandril-web-window");
    paths.lsof = QStringLiteral("/usr/sbin/lsof");
    paths.socketfilterfw = QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw");
    paths.pfctl = QStringLiteral("/sbin/pfctl");
    paths.log = QStringLiteral("/usr/bin/log");
    return paths;
}

} // namespace vandril::platform
