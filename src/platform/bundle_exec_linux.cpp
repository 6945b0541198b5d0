#include "platform/bundle_exec.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace vandril::platform {

std::string bundleFile(const char* bundleRelative)
{
    // The executable itself, not argv[0]: a link or a relative call must not
    // choose which file is used.
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "vandril-companion: cannot find its own executable: %s\n", std::strerror(errno));
        return {};
    }
    std::string path(self, size_t(length));
    // From bundle/bin/NAME up to bundle/.
    path.erase(path.rfind('/'));
    path.erase(path.rfind('/') + 1);
    path += bundleRelative;
    return path;
}

int execInBundle(const char* bundleRelative, char** argv)
{
    const std::string program = bundleFile(bundleRelative);
    if (program.empty())
        return 1;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "vandril-companion: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

} // namespace vandril::platform
