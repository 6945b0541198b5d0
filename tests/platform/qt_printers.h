#pragma once

#include "platform/process_runner.h"

#include <QDebug>
#include <QString>
#include <QVariant>

#include <ostream>

// Readable failure messages for the Qt types these tests compare. Found by
// argument-dependent lookup, so they live beside the types they print.

inline void PrintTo(const QString& text, std::ostream* out)
{
    QString quoted;
    QDebug(&quoted) << text;
    *out << quoted.toStdString();
}

inline void PrintTo(const QVariant& value, std::ostream* out)
{
    QString text;
    QDebug(&text) << value;
    *out << text.toStdString();
}

namespace vandril::platform {

inline void PrintTo(const ProcessResult& result, std::ostream* out)
{
    ::PrintTo(result.output, out);
    *out << ", status " << result.status;
}

} // namespace vandril::platform
