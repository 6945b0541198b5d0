#include "app/system_platform.h"

#include "service/launchctl_service_manager.h"

#include <QCoreApplication>

namespace vandril::app {

SystemPlatform::SystemPlatform()
    : user(platform::UserEnvironment::current())
    , bundle(platform::BundleInfo::current())
    , tools(platform::ToolPaths::forBundle(bundle))
    , loginItem(user.folders.autostart, QCoreApplication::applicationFilePath())
{
    manager = std::make_shared<service::LaunchctlServiceManager>(
        service::LaunchctlClient(&processRunner, tools.launchctl, user.uid));
}

service::ServiceEnvironment SystemPlatform::serviceEnvironment()
{
    service::ServiceEnvironment environment;
    environment.user = user;
    environment.bundle = bundle;
    environment.tools = tools;
    environment.services = {&preferences, &logger, &processRunner, &http, &clock, &fileWatcher, &loginItem};
    environment.manager = manager;
    return environment;
}

} // namespace vandril::app
