#pragma once

#include <QString>

namespace vandril::platform {

// Who the application runs as: the home folder every path is built from and
// the real user id that names the service manager's per-user domain.
struct UserEnvironment {
    QString home;
    uint uid = 0;

    [[nodiscard]] static UserEnvironment current();
};

} // namespace vandril::platform
