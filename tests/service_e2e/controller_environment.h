#pragma once

#include "platform/tools.h"
#include "service/service_environment.h"
#include "system_services.h"

#include <QString>

#include <unistd.h>

namespace vandril::test {

// A controller's world against the real service manager, in `home`: no
// system-wide server, and nothing started by itself, so that only the
// manager's own signals move the controller between operations.
inline service::ServiceEnvironment controllerEnvironment(const QString& home, const platform::BundleInfo& bundle,
                                                         SystemServices& system, service::ServiceManagerPointer manager,
                                                         service::ServiceManagerPointer former = {})
{
    service::ServiceEnvironment env;
    env.user = {platform::Folders::forHome(home), static_cast<uint>(::getuid())};
    env.user.folders.systemServer = home + QStringLiteral("/no-system-server");
    env.bundle = bundle;
    env.tools = platform::ToolPaths::forBundle(bundle);
    env.services = system.services();
    env.manager = std::move(manager);
    env.formerManager = std::move(former);
    env.startLaunchSequence = false;
    env.startPollLoop = false;
    return env;
}

} // namespace vandril::test
