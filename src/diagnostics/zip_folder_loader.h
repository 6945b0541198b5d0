#pragma once

#include "diagnostics/zip_folder.h"

namespace vandril::diagnostics {

// Where the bundle keeps the ZIP plug-in.
[[nodiscard]] QString zipPluginPath(const QString& bundlePath);
// zipFolder() through the plug-in at `pluginPath`, loaded on first use and
// kept; a plug-in that is missing or broken is an error an alert can show.
[[nodiscard]] std::optional<QString> zipFolderWithPlugin(const QString& pluginPath, const ZipFolderJob& job);

} // namespace vandril::diagnostics
