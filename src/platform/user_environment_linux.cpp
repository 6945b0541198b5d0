#include "platform/user_environment.h"

#include <QDir>

#include <unistd.h>

namespace vandril::platform {

UserEnvironment UserEnvironment::current()
{
    // QDir::homePath() honours $HOME, as the macOS home lookup does for a
    // user session.
    return {QDir::homePath(), static_cast<uint>(::getuid())};
}

} // namespace vandril::platform
