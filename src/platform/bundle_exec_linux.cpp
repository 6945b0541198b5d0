#include "platform/bundle_exec.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace vandril::platform {

int execInBundle(const char* bundleRelative, char** argv)
{
    // The executable itself, not argv[0]: a link or a relative call must not
    // choose which program runs.
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "vandril-companion: cannot find its own executable: %s\n", std::strerror(errno));
        return 1;
    }
    std::string program(self, size_t(length));
    // From bundle/bin/NAME up to bundle/.
    program.erase(program.rfind('/'));
    program.erase(program.rfind('/') + 1);
    program += bundleRelative;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "vandril-companion: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

} // namespace vandril::platform
