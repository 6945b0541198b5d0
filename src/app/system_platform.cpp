/*
 * Builds the platform objects that the service code runs on and chooses between a systemd and a
 * launchctl manager once, at construction. serviceEnvironment() then packs them into one value for
 * its callers.
 */
#include "app/system_platform.h"

#include "service/launchctl_service_manager.h"
#include "service/manager_choice.h"
#include "service/service_paths.h"
#include "service/systemd_service_manager.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace vandril::app {

// A QCoreApplication must already exist, since the login item takes its file path. `tools` is
// built from `bundle`, so `bundle` has to stay declared before it.
SystemPlatform::SystemPlatform()
    : user(platform::UserEnvironment::current())
    , bundle(platform::BundleInfo::current())
    , tools(platform::ToolPaths::forBundle(bundle))
    , loginItem(user.folders.autostart, QCoreApplication::applicationFilePath())
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const service::ManagerChoice choice =
        service::chooseServiceManager(qEnvironmentVariable("VANDRIL_SERVICE_MANAGER"), service::systemdAnswers(bus));
    if (!choice.note.isEmpty())
        logger.error(choice.note);
    if (choice.kind == service::ManagerKind::systemd) {
        const service::ServicePaths paths(user.folders);
        manager = std::make_shared<service::SystemdServiceManager>(
            bus, service::SystemdUnitFiles{user.folders.systemdUnits, paths.standardOutput, paths.standardError});
    } else {
        manager = std::make_shared<service::LaunchctlServiceManager>(
            service::LaunchctlClient(&processRunner, tools.launchctl, user.uid));
    }
}

service::ServiceEnvironment SystemPlatform::serviceEnvironment()
{
    service::ServiceEnvironment environment;
    environment.user = user;
    environment.bundle = bundle;
    environment.tools = tools;
    // These are pointers to members, so this object must outlive every environment it hands out.
    // Sharing ownership of the manager does not change that: the launchctl one also points at
    // processRunner.
    environment.services = {&preferences, &logger, &processRunner, &http, &clock, &fileWatcher, &loginItem};
    environment.manager = manager;
    return environment;
}

} // namespace vandril::app
