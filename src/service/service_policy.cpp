#include "service/service_policy.h"

namespace vandril::service::ServicePolicy {

bool repairsStartAtLogin(const LoginState& state)
{
    return state.plistInstalled && state.agentRunsAtLoad && !state.masked && state.managerStartsAtLogin == false;
}

LaunchAction decideLaunchAction(const LaunchState& state)
{
    if (!state.plistInstalled) {
        // A user who removed the service does not get it back unasked.
        if (!state.bundledBinary || state.removedByUser)
            return LaunchAction::refreshOnly;
        // Without saved settings an uninstall cannot be told from a first
        // launch; reinstalling would undo the user's removal every time.
        if (!state.preferencesSaved)
            return LaunchAction::refreshOnly;
        return LaunchAction::install;
    }

    if (state.bundledBinary) {
        if (!state.programExists)
            return LaunchAction::install;
        // An older system-wide server gives way to a newer built-in one; when
        // either build is unknown the installed one stays.
        if (state.programPath == state.systemWideServer && *state.bundledBinary != state.systemWideServer
            && state.programBuild && state.bundledBuild && *state.programBuild < *state.bundledBuild)
            return LaunchAction::moveToBuiltInServer;
    }

    if (state.restartMarker)
        return LaunchAction::restartAfterUpdate;
    // The build this launch records would be lost, so every launch would look
    // like the first after an update.
    if (!state.preferencesSaved)
        return LaunchAction::refreshOnly;
    if (!state.lastServiceBuild)
        return state.jobLoaded ? LaunchAction::restartAfterUpdate : LaunchAction::finishInstall;
    if (*state.lastServiceBuild == state.appBuild)
        return LaunchAction::refreshOnly;
    return LaunchAction::restartAfterUpdate;
}

const char* toString(LaunchAction action)
{
    switch (action) {
    case LaunchAction::install:
        return "install";
    case LaunchAction::moveToBuiltInServer:
        return "moveToBuiltInServer";
    case LaunchAction::restartAfterUpdate:
        return "restartAfterUpdate";
    case LaunchAction::finishInstall:
        return "finishInstall";
    case LaunchAction::refreshOnly:
        return "refreshOnly";
    }
    return "?";
}

} // namespace vandril::service::ServicePolicy
