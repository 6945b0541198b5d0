#pragma once

#include <QString>

namespace vandril::platform {

struct BundleInfo;

// Absolute paths of every command-line tool the application runs. On Linux
// the service manager is our own, shipped inside the bundle; tools without a
// Linux counterpart keep their macOS paths, so running them fails with the
// process runner's "Error launching" text instead of running something else.
struct ToolPaths {
    QString launchctl;
    // The web-app window's process, shipped beside the service manager.
    QString webWindow;
    QString lsof;
    QString socketfilterfw;
    QString pfctl;
    QString log;

    [[nodiscard]] static ToolPaths forBundle(const BundleInfo& bundle);
};

} // namespace vandril::platform
