#include "platform/child_channel.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandril::platform {

std::optional<ChildChannel> openChildChannel(QString* error)
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    return ChildChannel{ends[0], ends[1]};
}

std::function<void()> childSetup(int childEnd)
{
    return [childEnd] {
        // dup2 onto itself would keep close-on-exec set.
        if (childEnd == kChildChannelDescriptor)
            ::fcntl(childEnd, F_SETFD, 0);
        else
            ::dup2(childEnd, kChildChannelDescriptor);
        // SIGKILL: a child that ignores SIGTERM must not outlive us, and
        // with us gone nobody is left to send it later. Our own window
        // process asks for SIGTERM itself (endWithParent()).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    };
}

void closeChildEnd(ChildChannel& channel)
{
    if (channel.childEnd >= 0)
        ::close(channel.childEnd);
    // Makes a second call harmless: it cannot close a descriptor number reused since.
    channel.childEnd = -1;
}

bool adoptInheritedChannel(int descriptor)
{
    struct stat info {};
    // Descriptors 0 to 2 are the standard streams, refused even when they are sockets.
    if (descriptor < 3 || ::fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return true;
}

void endWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace vandril::platform
