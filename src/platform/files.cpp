#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace vandril::platform::files {

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

Result<void> createDirectories(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return {};
    if (info.exists())
        return Error{QStringLiteral("Cannot create folder %1: a file is in the way").arg(path)};
    if (!QDir().mkpath(path))
        return Error{QStringLiteral("Cannot create folder %1").arg(path)};
    return {};
}

Result<void> writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())};
    // Writes are buffered: flush here, as commit() can fail to notice a
    // failed final flush (a full disk) and would rename an empty file over
    // the old one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, reason)};
    }
    if (!file.commit())
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())};
    return {};
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

Result<void> removeFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.remove())
        return Error{QStringLiteral("Cannot remove %1: %2").arg(path, file.errorString())};
    return {};
}

} // namespace vandril::platform::files
