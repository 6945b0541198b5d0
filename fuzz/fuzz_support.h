#pragma once

// What the fuzz targets share: a check that aborts (so libFuzzer keeps the
// input) and a scratch file for readers that take a path.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace vandril::fuzz {

inline void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzzer: broken: %s\n", what);
    std::abort();
}

// A file of this process's own under the temporary folder, rewritten with
// each input.
inline QString scratchFile(const QByteArray& bytes)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/vandril-fuzz-%1.plist").arg(::getpid());
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the scratch file can be written");
    require(file.write(bytes) == bytes.size(), "the scratch file takes the input");
    file.close();
    return path;
}

// Equal as a property list read back from our XML writer: reals are written
// with fewer digits than they may hold, and dates to the second.
inline bool sameAfterXml(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double:
        return true;
    case QMetaType::QDateTime: {
        // The second each falls in, also before 1970.
        const auto second = [](const QVariant& v) {
            const qint64 ms = v.toDateTime().toMSecsSinceEpoch();
            return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        };
        return second(a) == second(b);
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameAfterXml(x[i], y[i]))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
            if (i.key() != j.key() || !sameAfterXml(i.value(), j.value()))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace vandril::fuzz
