/*
 * Forwards ZIP jobs to a function found in a plug-in, which is loaded the first time an archive is
 * written. The path comes from the running bundle, and the entry point is cached for each path
 * under a mutex. Loading problems and the plug-in's own errors come back the same way, as a
 * message.
 */
#include "diagnostics/zip_folder_loader.h"

#include "platform/bundle_info.h"
#include "platform/bundle_module.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>

namespace vandril::diagnostics {

namespace {

using ZipEntry = bool (*)(const ZipFolderJob*, QString*);

struct LoadedZip {
    ZipEntry entry = nullptr;
    QString problem;
};

LoadedZip loadZip(const QString& path)
{
    const platform::ModuleFunction loaded = platform::loadModuleFunction(path, "vandril_zip_folder");
    if (!loaded.loaded)
        return {nullptr,
                QCoreApplication::translate("LogArchive", "The application's ZIP writer could not be loaded: %1")
                    .arg(loaded.problem)};
    if (!loaded.function)
        return {nullptr,
                QCoreApplication::translate("LogArchive", "The application's ZIP writer is not usable: %1")
                    .arg(loaded.problem)};
    // Nothing checks this cast: ZipEntry must match the declaration of vandril_zip_folder in
    // zip_folder.h.
    return {reinterpret_cast<ZipEntry>(loaded.function), {}};
}

} // namespace

QString zipPluginPath(const QString& bundlePath)
{
    return platform::bundleModulePath(bundlePath, QStringLiteral("vandril-zip.so"));
}

std::optional<QString> zipFolderWithPlugin(const QString& pluginPath, const ZipFolderJob& job)
{
    // Archives are written on the thread pool; two may start together.
    static QMutex mutex;
    static QHash<QString, LoadedZip> loaded;
    ZipEntry entry = nullptr;
    {
        const QMutexLocker lock(&mutex);
        // Creates an empty record on the first request for a path. The reference holds only under
        // the lock, since another insertion may move the records.
        LoadedZip& plugin = loaded[pluginPath];
        // A plug-in that failed to load is looked for again next time.
        if (!plugin.entry)
            plugin = loadZip(pluginPath);
        if (!plugin.entry)
            return plugin.problem;
        // Copied out so that the lock is released before the ZIP is written, and one long archive
        // does not hold up another.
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
