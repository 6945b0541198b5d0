/*
 * Builds the helper programs' paths by appending fixed places to the bundle's path, without
 * checking that anything exists there.
 */
#include "platform/tools.h"

#include "platform/bundle_info.h"

namespace vandril::platform {

ToolPaths ToolPaths::forBundle(const BundleInfo& bundle)
{
    ToolPaths paths;
    paths.launchctl = bundle.bundlePath + QStringLiteral("/Contents/Helpers/launchctl");
    paths.webWindow = bundle.bundlePath + QStringLiteral("/Contents/Helpers/vandril-web-window");
    return paths;
}

} // namespace vandril::platform
