#pragma once

#include <QString>
#include <QtGlobal>

// The bundle's modules: code loaded only when it is first needed, so that a
// process that never needs it never maps it or the libraries it pulls in.
namespace vandril::platform {

// Where the bundle at `bundlePath` keeps its module `fileName`.
[[nodiscard]] QString bundleModulePath(const QString& bundlePath, const QString& fileName);

struct ModuleFunction {
    // Null when the module could not be loaded or lacks the function.
    QFunctionPointer function = nullptr;
    // Whether the module itself loaded.
    bool loaded = false;
    // Why there is no function, as the loader said.
    QString problem;
};

// The function `symbol` of the module at `path`. A loaded module is never
// unloaded: its objects may outlive the call in Qt's registries.
[[nodiscard]] ModuleFunction loadModuleFunction(const QString& path, const char* symbol);

} // namespace vandril::platform
