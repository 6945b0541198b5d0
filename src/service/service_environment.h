#pragma once

#include "platform/bundle_info.h"
#include "platform/port_owner.h"
#include "platform/services.h"
#include "platform/tools.h"
#include "platform/user_environment.h"
#include "service/service_manager.h"

namespace vandril::service {

// Everything the service layer needs of the outside world.
struct ServiceEnvironment {
    platform::UserEnvironment user;
    platform::BundleInfo bundle;
    platform::ToolPaths tools;
    platform::Services services;
    // Who holds a port the server could not take.
    platform::PortOwnerLookup portOwner = platform::listeningProcess;
    // The service manager that runs the server.
    ServiceManagerPointer manager;
    // The other manager of this machine, if any: a job it still runs is
    // moved to `manager` at launch.
    ServiceManagerPointer formerManager;
    // Tests drive these by hand.
    bool startLaunchSequence = true;
    bool startPollLoop = true;
};

} // namespace vandril::service
