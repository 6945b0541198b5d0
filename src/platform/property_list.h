#pragma once

#include "platform/files.h"
#include "platform/result.h"

#include <QByteArray>
#include <QVariant>

namespace vandril::platform {

// What a property list read from a file may hold before it counts as
// unreadable. Ours are a few kilobytes and a few levels deep; the limits keep
// a hostile file from costing more than a moment and a few megabytes.
struct PropertyListLimits {
    qint64 maxBytes = files::kMaxStructuredFileBytes;
    int maxDepth = 64;
    // Every value, keys excluded; a value a binary list shares between
    // several places counts at each of them, since the tree copies it there.
    qint64 maxValues = 10'000;
    // Bytes of strings, keys and data, counted the same way.
    qint64 maxTextBytes = 8 * 1024 * 1024;
};

// Property lists as QVariant trees:
//   dict    -> QVariantMap      array   -> QVariantList
//   string  -> QString          boolean -> bool
//   integer -> qlonglong        real    -> double
//   data    -> QByteArray       date    -> QDateTime (UTC)
//   uid     -> qlonglong
// Reading accepts XML and binary ("bplist00") lists within `limits`; a string
// or key holding a NUL character makes the list unreadable. Writing always
// produces XML.
[[nodiscard]] Result<QVariant> readPropertyList(const QByteArray& bytes, const PropertyListLimits& limits = {});
[[nodiscard]] Result<QByteArray> writeXmlPropertyList(const QVariant& value);

} // namespace vandril::platform
