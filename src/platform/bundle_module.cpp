#include "platform/bundle_module.h"

#include <QFileInfo>
#include <QLibrary>

namespace vandril::platform {

QString bundleModulePath(const QString& bundlePath, const QString& fileName)
{
    return bundlePath + QStringLiteral("/Contents/PlugIns/") + fileName;
}

ModuleFunction loadModuleFunction(const QString& path, const char* symbol)
{
    // Asked first: for a missing file QLibrary tries other names, and its
    // message then names one of those.
    if (!QFileInfo::exists(path))
        return {nullptr, false, QStringLiteral("%1 is missing").arg(path)};
    // The QLibrary object going away leaves the module loaded.
    QLibrary library(path);
    if (!library.load())
        return {nullptr, false, library.errorString()};
    if (const QFunctionPointer function = library.resolve(symbol))
        return {function, true, {}};
    return {nullptr, true, library.errorString()};
}

} // namespace vandril::platform
