#include "diagnostics/zip_folder_loader.h"

#include "platform/bundle_info.h"

#include <QHash>
#include <QLibrary>
#include <QMutex>

namespace vandril::diagnostics {

namespace {

using ZipEntry = bool (*)(const ZipFolderJob*, QString*);

struct LoadedZip {
    ZipEntry entry = nullptr;
    QString problem;
};

// Kept loaded once loaded: unloading would give back little, and the next
// archive would pay for the load again.
LoadedZip loadZip(const QString& path)
{
    QLibrary library(path);
    if (!library.load())
        return {nullptr, QStringLiteral("The application's ZIP writer could not be loaded: %1").arg(library.errorString())};
    auto entry = reinterpret_cast<ZipEntry>(library.resolve("vandril_zip_folder"));
    if (!entry)
        return {nullptr, QStringLiteral("The application's ZIP writer is not usable: %1").arg(library.errorString())};
    return {entry, {}};
}

} // namespace

QString zipPluginPath(const QString& bundlePath)
{
    return bundlePath + QStringLiteral("/Contents/PlugIns/vandril-zip.so");
}

std::optional<QString> zipFolderWithPlugin(const QString& pluginPath, const ZipFolderJob& job)
{
    // Archives are written on the thread pool; two may start together.
    static QMutex mutex;
    static QHash<QString, LoadedZip> loaded;
    ZipEntry entry = nullptr;
    {
        const QMutexLocker lock(&mutex);
        LoadedZip& plugin = loaded[pluginPath];
        // A plug-in that failed to load is looked for again next time.
        if (!plugin.entry)
            plugin = loadZip(pluginPath);
        if (!plugin.entry)
            return plugin.problem;
        entry = plugin.entry;
    }
    QString error;
    if (entry(&job, &error))
        return std::nullopt;
    return error;
}

std::optional<QString> zipFolder(const ZipFolderJob& job)
{
    return zipFolderWithPlugin(zipPluginPath(platform::BundleInfo::current().bundlePath), job);
}

} // namespace vandril::diagnostics
