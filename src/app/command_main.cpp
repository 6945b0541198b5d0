// `vandril-companion`: the command line runs here, without widgets or the
// web engine; with no arguments the process becomes the tray application.
#include "app/cli_main.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    // Any argument makes this a command-line run, which needs no display.
    if (argc > 1)
        return vandril::app::runCommandLine(argc, argv);

    // The tray's executable is in the bundle's libexec, beside this bin.
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "vandril-companion: cannot find its own executable: %s\n", std::strerror(errno));
        return 1;
    }
    std::string tray(self, size_t(length));
    tray.erase(tray.rfind('/'));
    tray.erase(tray.rfind('/') + 1);
    tray += "libexec/vandril-companion";
    ::execv(tray.c_str(), argv);
    std::fprintf(stderr, "vandril-companion: cannot start %s: %s\n", tray.c_str(), std::strerror(errno));
    return 1;
}
