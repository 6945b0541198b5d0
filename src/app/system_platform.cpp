#include "app/system_platform.h"

#include <QCoreApplication>

namespace vandril::app {

SystemPlatform::SystemPlatform()
    : user(platform::UserEnvironment::current())
    , bundle(platform::BundleInfo::current())
    , tools(platform::ToolPaths::forBundle(bundle))
    , loginItem(user.folders.autostart, QCoreApplication::applicationFilePath())
{
}

service::ServiceEnvironment SystemPlatform::serviceEnvironment()
{
    service::ServiceEnvironment environment;
    environment.user = user;
    environment.bundle = bundle;
    environment.tools = tools;
    environment.services = {&preferences, &logger, &processRunner, &http, &clock, &fileWatcher, &loginItem};
    return environment;
}

} // namespace vandril::app
