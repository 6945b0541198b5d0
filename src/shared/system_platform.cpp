#include "shared/system_platform.h"

#include "platform/session_bus.h"
#include "service/launchctl_service_manager.h"
#include "service/manager_choice.h"
#include "service/service_paths.h"
#include "service/systemd_service_manager.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace vandril::app {

namespace {

// The connection the systemd manager calls on, one of its own: Qt's shared
// one never comes back once the bus restarts.
const QString kSystemdConnection = QStringLiteral("vandril-systemd");

} // namespace

SystemPlatform::SystemPlatform(service::LaunchctlClient::InProcessList inProcessList, QString sessionBusAddress)
    : user(platform::UserEnvironment::current())
    , bundle(platform::BundleInfo::current())
    , tools(platform::ToolPaths::forBundle(bundle))
    // The command a user runs, not the tray's own executable behind it.
    , loginItem(user.folders.autostart, bundle.bundlePath + QStringLiteral("/bin/vandril-companion"))
{
    const QDBusConnection bus = service::connectSessionBus(kSystemdConnection, sessionBusAddress);
    const bool systemd = service::systemdAnswers(bus);
    const service::ManagerChoice choice = service::chooseServiceManager(
        qEnvironmentVariable("VANDRIL_SERVICE_MANAGER"), systemd, !systemd && platform::userManagerRuns());
    if (!choice.note.isEmpty())
        logger.error(choice.note);
    const service::ServicePaths paths(user.folders);
    const service::ServiceManagerPointer launchctl = std::make_shared<service::LaunchctlServiceManager>(
        service::LaunchctlClient(&processRunner, tools.launchctl, user.uid, std::move(inProcessList)),
        paths.supervisorLoginEntry);
    const auto makeSystemd = [&] {
        auto systemdManager = std::make_shared<service::SystemdServiceManager>(
            bus, service::SystemdUnitFiles{user.folders.systemdUnits, paths.standardOutput, paths.standardError},
            clock);
        systemdManager->setReconnect(
            [sessionBusAddress] { return service::connectSessionBus(kSystemdConnection, sessionBusAddress); });
        return systemdManager;
    };
    if (choice.kind == service::ManagerKind::launchctl) {
        manager = launchctl;
        // A job systemd still runs moves here; without systemd there is none.
        if (systemd)
            formerManager = makeSystemd();
    } else {
        manager = makeSystemd();
        // Forced while systemd does not answer, the job stays where it runs:
        // moving it would only stop it.
        if (systemd)
            formerManager = launchctl;
    }
}

service::ServiceEnvironment SystemPlatform::serviceEnvironment()
{
    service::ServiceEnvironment environment;
    environment.user = user;
    environment.bundle = bundle;
    environment.tools = tools;
    environment.services = {&preferences, &logger, &processRunner, &http, &clock, &fileWatcher, &loginItem};
    environment.manager = manager;
    environment.formerManager = formerManager;
    return environment;
}

} // namespace vandril::app
