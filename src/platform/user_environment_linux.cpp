/*
 * Combines the current folders with the process's real, not effective, user id.
 */
#include "platform/user_environment.h"

#include <unistd.h>

namespace vandril::platform {

UserEnvironment UserEnvironment::current()
{
    return {Folders::current(), static_cast<uint>(::getuid())};
}

} // namespace vandril::platform
