/*
 * Describes the running install from the executable's location and from version macros fixed at
 * compile time; current() needs the application object, on which applicationDirPath() depends.
 */
#include "platform/bundle_info.h"

#include "platform/vandril_version.h"

#include <QCoreApplication>
#include <QDir>

namespace vandril::platform {

QString BundleInfo::compiledShortVersion()
{
    return QStringLiteral(VANDRIL_SHORT_VERSION);
}

QString BundleInfo::compiledBuildNumber()
{
    return QStringLiteral(VANDRIL_BUILD_NUMBER_TEXT);
}

BundleInfo BundleInfo::current()
{
    QDir executableFolder(QCoreApplication::applicationDirPath());
    executableFolder.cdUp();
    return {executableFolder.absolutePath(), compiledShortVersion(), compiledBuildNumber()};
}

} // namespace vandril::platform
