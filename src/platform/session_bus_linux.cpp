#include "platform/session_bus.h"

#include "platform/files.h"
#include "platform/runtime_folder.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vandril::platform {

namespace {

using Clock = std::chrono::steady_clock;

files::FileDescriptor localStreamSocket()
{
    return files::FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// The session's runtime folder only when it is the user's alone: a bus or a
// manager's socket in a folder another user can write may be theirs, and a
// fake bus would answer for systemd. Never the fallback in the temporary
// folder, which holds neither.
QString runtimeFolder()
{
    RuntimeFolderCandidates candidates = currentRuntimeFolderCandidates();
    candidates.fallback.clear();
    const Result<QString> folder = userRuntimeFolder(candidates, ::geteuid());
    return folder ? folder.value() : QString();
}

// A D-Bus address value: any byte may come as %XX.
QByteArray unescape(const QByteArray& value)
{
    return QByteArray::fromPercentEncoding(value);
}

// The socket of the first local address in `address`: a path, or an
// abstract name (which starts with a NUL byte); empty for any other kind.
QByteArray localSocket(const QString& address)
{
    for (const QString& entry : address.split(u';', Qt::SkipEmptyParts)) {
        if (!entry.startsWith(u"unix:"))
            continue;
        for (const QString& pair : entry.mid(5).split(u',', Qt::SkipEmptyParts)) {
            const QByteArray raw = pair.toUtf8();
            if (raw.startsWith("path="))
                return unescape(raw.mid(5));
            if (raw.startsWith("abstract="))
                return QByteArray(1, '\0') + unescape(raw.mid(9));
        }
    }
    return {};
}

// Waits for `events` on `fd` until `deadline`.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool connectTo(int fd, const QByteArray& socketName)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketName.isEmpty() || static_cast<size_t>(socketName.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(socketName.cbegin(), socketName.cend(), address.sun_path);
    // An abstract name's length is what it holds; a path ends with its NUL.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size()
                                               + (socketName.startsWith('\0') ? 0 : 1));
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EINPROGRESS
        || errno == EAGAIN;
}

} // namespace

QString sessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = runtimeFolder();
    return runtime.isEmpty() ? QString() : QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
}

namespace {

enum class Greeting { answered, silent, absent };

Greeting greet(const QString& address, std::chrono::milliseconds timeout)
{
    const QByteArray socketName = localSocket(address);
    if (socketName.isEmpty())
        return address.isEmpty() ? Greeting::absent : Greeting::answered;
    const auto deadline = Clock::now() + timeout;
    const files::FileDescriptor socket = localStreamSocket();
    if (socket.get() < 0 || !connectTo(socket.get(), socketName))
        return Greeting::absent;
    if (!waitFor(socket.get(), POLLOUT, deadline))
        return Greeting::silent;
    // The credentials byte, then an offer to authenticate as ourselves: a
    // daemon that runs says OK or REJECTED at once. The connection ends
    // before it is one, so the bus never sees a client.
    const QByteArray uid = QByteArray::number(::getuid()).toHex();
    const QByteArray greeting = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    if (::send(socket.get(), greeting.constData(), static_cast<size_t>(greeting.size()), MSG_NOSIGNAL)
        != greeting.size())
        return Greeting::absent;
    if (!waitFor(socket.get(), POLLIN, deadline))
        return Greeting::silent;
    char answer[16] = {};
    const ssize_t got = ::recv(socket.get(), answer, sizeof(answer), 0);
    const bool answered =
        got >= 2 && (QByteArray(answer, got).startsWith("OK") || QByteArray(answer, got).startsWith("REJECTED"));
    return answered ? Greeting::answered : Greeting::absent;
}

} // namespace

bool busAnswers(const QString& address, std::chrono::milliseconds timeout)
{
    return greet(address, timeout) == Greeting::answered;
}

SessionBusReach reachSessionBus()
{
    SessionBusReach reach;
    reach.address = sessionBusAddress();
    const Greeting greeting = greet(reach.address, kBusGreetingTimeout);
    reach.answers = greeting == Greeting::answered;
    reach.silent = greeting == Greeting::silent;
    return reach;
}

void keepToolkitOffSessionBus(const QString& runtimeFolder)
{
    const QByteArray nowhere = "unix:path=" + QFile::encodeName(runtimeFolder) + "/vandril-no-session-bus";
    qputenv("DBUS_SESSION_BUS_ADDRESS", nowhere);
    // A bus-activated program would be sent back to the same daemon.
    qunsetenv("DBUS_STARTER_ADDRESS");
}

bool userManagerRuns()
{
    const QString runtime = runtimeFolder();
    if (runtime.isEmpty())
        return false;
    const QByteArray path = (runtime + QStringLiteral("/systemd/private")).toLocal8Bit();
    struct stat info {};
    // Another user cannot place a socket in our runtime folder, but a stale
    // one stays when the manager died: it runs only when it takes a connection.
    if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return false;
    const files::FileDescriptor socket = localStreamSocket();
    return socket.get() >= 0 && connectTo(socket.get(), path);
}

} // namespace vandril::platform
