#pragma once

#include <QString>

namespace vandril::platform {

// What the application knows about its own install: where its bundle lives
// (the folder above the executable's folder) and its version keys.
struct BundleInfo {
    QString bundlePath;        // without a trailing slash
    QString shortVersion;      // CFBundleShortVersionString
    QString version;           // CFBundleVersion, the integer build number as text

    // Folder of the running executable's parent; the version keys are
    // compiled in.
    [[nodiscard]] static BundleInfo current();
    [[nodiscard]] static QString compiledShortVersion();
    [[nodiscard]] static QString compiledBuildNumber();
};

} // namespace vandril::platform
