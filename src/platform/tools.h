#pragma once

#include <QString>

namespace vandril::platform {

struct BundleInfo;

// Absolute paths of the helper programs shipped inside the bundle: on Linux
// the service manager is our own. The system tools the diagnostics run are
// found apart (diagnostic_tools.h).
struct ToolPaths {
    QString launchctl;
    // The web-app window's process, shipped beside the service manager.
    QString webWindow;

    [[nodiscard]] static ToolPaths forBundle(const BundleInfo& bundle);
};

} // namespace vandril::platform
