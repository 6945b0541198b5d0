#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QVariant>

namespace vandril::platform {

// Property lists as QVariant trees:
//   dict    -> QVariantMap      array   -> QVariantList
//   string  -> QString          boolean -> bool
//   integer -> qlonglong        real    -> double
//   data    -> QByteArray       date    -> QDateTime (UTC)
// Reading accepts every format the library knows (XML and binary); writing
// always produces XML.
[[nodiscard]] Result<QVariant> readPropertyList(const QByteArray& bytes);
[[nodiscard]] Result<QByteArray> writeXmlPropertyList(const QVariant& value);

} // namespace vandril::platform
