/*
 * Loops over write(2) and read(2) that carry on after signals and short transfers, so a caller
 * gives one buffer and checks one result.
 */
#include "supervisor/fd_io.h"

#include <cerrno>
#include <unistd.h>

namespace vandril::launchctl {

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too: retrying with bytes left could loop forever.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t readAll(int fd, void* data, std::size_t size)
{
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both stop here, so the count alone does not tell them
        // apart.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace vandril::launchctl
