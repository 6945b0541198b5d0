#pragma once

#include "platform/folders.h"

namespace vandril::platform {

// Who the application runs as: the folders every path is built from and the
// real user id that names the service manager's per-user domain.
struct UserEnvironment {
    Folders folders;
    uint uid = 0;

    [[nodiscard]] static UserEnvironment current();
};

} // namespace vandril::platform
