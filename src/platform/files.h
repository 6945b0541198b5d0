#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vandril::platform::files {

// A regular file (after following links) that the user may execute.
[[nodiscard]] bool isExecutableFile(const QString& path);
[[nodiscard]] bool exists(const QString& path);
// Creates `path` and every missing parent; an existing folder is fine.
[[nodiscard]] Result<void> createDirectories(const QString& path);
// Replaces `path` with `bytes` atomically: a new file renamed over the old
// one, so a reader never sees half a file.
[[nodiscard]] Result<void> writeFile(const QString& path, const QByteArray& bytes);
// The whole file, or nullopt when it is missing or unreadable.
[[nodiscard]] std::optional<QByteArray> readFile(const QString& path);
[[nodiscard]] Result<void> removeFile(const QString& path);

} // namespace vandril::platform::files
