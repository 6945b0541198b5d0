// Whether a bus daemon answers, and whether the user's systemd runs, against
// sockets of the test's own that answer, stay silent (a frozen daemon) or
// are gone.

#include "platform/session_bus.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;

// A listening socket at `name` (a path, or an abstract name starting with a
// NUL). With an `answer`, it takes one connection, reads the greeting and
// says `answer`; without one it never takes a connection, as a stopped
// daemon does not.
class Listener final {
public:
    Listener(const QByteArray& name, std::optional<QByteArray> answer)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The name has to fit sun_path, 108 bytes on Linux, with room for a final NUL if it is a
        // path. The zeroed struct supplies that NUL.
        std::copy(name.cbegin(), name.cend(), address.sun_path);
        // A path's length counts its closing NUL; an abstract name's does not, as each byte
        // counted is part of the name. sun_path starts at offset 2 on Linux, so a path of 5 bytes
        // gives 2 + 5 + 1 = 8 and an abstract name of 5 gives 7.
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name.startsWith('\0') ? 0 : 1));
        // From listen() on, the kernel completes connections by itself and queues them, so a
        // client connects even if nobody calls accept. That is how a frozen daemon looks from
        // outside: connected, but silent.
        listening = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(m_fd, 4) == 0;
        if (listening && answer) {
            m_thread = std::thread([fd = m_fd, text = *answer] {
                const int client = ::accept(fd, nullptr, nullptr);
                if (client < 0)
                    return;
                char greeting[128];
                // Speaks only after it was spoken to: a client that hangs up without a greeting
                // gets nothing. MSG_NOSIGNAL turns a send to a closed peer into an error instead
                // of a SIGPIPE that ends the test program.
                if (::recv(client, greeting, sizeof(greeting), 0) > 0)
                    (void)::send(client, text.constData(), static_cast<size_t>(text.size()), MSG_NOSIGNAL);
                ::close(client);
            });
        }
    }
    ~Listener()
    {
        // Ends an accept still waiting.
        ::shutdown(m_fd, SHUT_RDWR);
        // Joined before the descriptor is closed, so the thread cannot accept on a number that has
        // since been given to another file. A Listener without an answer has no thread to join.
        if (m_thread.joinable())
            m_thread.join();
        close();
    }
    Q_DISABLE_COPY_MOVE(Listener)

    // Leaves the socket file behind, as a daemon that died does.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks it closed, so the destructor after an early close() does not close a number that
        // was since reused.
        m_fd = -1;
    }

    // Whether the socket was set up, for tests to check before use, as a constructor returns
    // nothing. close() leaves it true.
    bool listening = false;

private:
    int m_fd;
    std::thread m_thread;
};

TEST(SessionBus, AnswersOnlyWhenTheDaemonGreetsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A space and a percent sign, which a D-Bus address writes as %20 and %25; the folder's name
    // on disk stays unescaped.
    const QString odd = dir.filePath(QStringLiteral("a b%c"));
    ASSERT_TRUE(QDir().mkpath(odd));
    const QByteArray abstractName = QByteArray(1, '\0') + "vandril-test-" + QByteArray::number(::getpid());
    struct Case {
        const char* name;
        QByteArray socket;                // empty: nothing listens
        std::optional<QByteArray> answer; // nullopt: never answers
        QString address;
        bool answers;
    };
    // A reply of either kind shows a running daemon, so REJECTED counts as well as OK. Of several
    // addresses the tcp one is passed over and the unix one asked, while a lone tcp address is
    // taken as answering.
    const Case cases[] = {
        {"a daemon that says OK", QFile::encodeName(dir.filePath(QStringLiteral("ok"))), QByteArray("OK 1234\r\n"),
         QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("ok")) + QStringLiteral(",guid=1234"), true},
        {"a daemon that refuses us still runs", QFile::encodeName(dir.filePath(QStringLiteral("no"))),
         QByteArray("REJECTED EXTERNAL\r\n"), QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no")), true},
        {"a frozen daemon", QFile::encodeName(dir.filePath(QStringLiteral("frozen"))), std::nullopt,
         QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("frozen")), false},
        {"an abstract name", abstractName, QByteArray("OK 1\r\n"),
         QStringLiteral("unix:abstract=") + QString::fromLatin1(abstractName.mid(1)), true},
        {"an escaped path", QFile::encodeName(odd + QStringLiteral("/bus")), QByteArray("OK 1\r\n"),
         QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("a%20b%25c/bus")), true},
        {"the first local address of several", QFile::encodeName(dir.filePath(QStringLiteral("second"))),
         QByteArray("OK 1\r\n"),
         QStringLiteral("tcp:host=127.0.0.1,port=1;unix:path=") + dir.filePath(QStringLiteral("second")), true},
        {"nothing listens",
         {},
         std::nullopt,
         QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("gone")),
         false},
        {"no address", {}, std::nullopt, QString(), false},
        // Tried by Qt as before: this cannot greet it.
        {"a network address", {}, std::nullopt, QStringLiteral("tcp:host=127.0.0.1,port=1"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Listener> listener;
        if (!c.socket.isEmpty()) {
            listener.emplace(c.socket, c.answer);
            ASSERT_TRUE(listener->listening);
        }
        // The frozen case has to run into this limit to come back false.
        EXPECT_EQ(platform::busAnswers(c.address, 300ms), c.answers);
    }
}

TEST(SessionBus, TheUserManagerRunsWhenItsPrivateSocketTakesConnections)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(QDir().mkpath(runtime.filePath(QStringLiteral("systemd"))));
    const QString privateSocket = runtime.filePath(QStringLiteral("systemd/private"));
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    // userManagerRuns looks below this folder, so it is set before the first check. QTemporaryDir
    // makes it for its owner alone, which the next test shows to be needed.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    EXPECT_FALSE(platform::userManagerRuns()) << "no socket";
    {
        // No answer is given: taking the connection is enough.
        Listener manager(QFile::encodeName(privateSocket), std::nullopt);
        ASSERT_TRUE(manager.listening);
        EXPECT_TRUE(platform::userManagerRuns()) << "a manager that runs, whether or not the bus answers";
        // The socket file stays, but connecting to it is now refused.
        manager.close();
        EXPECT_FALSE(platform::userManagerRuns()) << "the socket of a manager that died";
    }
    // open() fails on a socket file, so the leftover has to go before a plain file can take its
    // place.
    QFile::remove(privateSocket);
    QFile file(privateSocket);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(platform::userManagerRuns()) << "a file that is no socket";

    // qgetenv gives a null array for an unset variable, so one that was not set is unset again
    // instead of being left empty.
    if (before.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", before);
}

// A runtime folder another user can write, or one reached through a link,
// may hold their bus and their manager's socket: neither is taken for ours.
TEST(SessionBus, ARuntimeFolderThatIsNotTheUsersAloneIsNotTrusted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray busBefore = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // With no address given, sessionBusAddress has to work one out from the runtime folder, which
    // is what this test checks.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QString own = dir.filePath(QStringLiteral("own"));
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    struct Case {
        const char* name;
        QString folder;
        mode_t mode; // 0: a link to `own`
        bool trusted;
    };
    const Case cases[] = {
        {"the user's own, closed to others", own, 0700, true},
        {"open to everyone", dir.filePath(QStringLiteral("open")), 0777, false},
        {"readable and listable by others", dir.filePath(QStringLiteral("shared")), 0755, false},
        {"a link to a folder of the user's", dir.filePath(QStringLiteral("link")), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode == 0) {
            ASSERT_TRUE(QFile::link(own, c.folder));
        } else if (c.folder != own) {
            ASSERT_TRUE(QDir().mkpath(c.folder));
            ASSERT_EQ(::chmod(QFile::encodeName(c.folder).constData(), c.mode), 0);
        }
        ASSERT_TRUE(QDir().mkpath(own + QStringLiteral("/systemd")));
        QDir().mkpath(c.folder + QStringLiteral("/systemd"));
        // Both sockets are live in each case, so a false below comes from the folder and not from
        // a missing daemon.
        Listener manager(QFile::encodeName(c.folder + QStringLiteral("/systemd/private")), std::nullopt);
        Listener bus(QFile::encodeName(c.folder + QStringLiteral("/bus")), QByteArray("OK 1\r\n"));
        ASSERT_TRUE(manager.listening && bus.listening);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.folder));

        EXPECT_EQ(platform::userManagerRuns(), c.trusted);
        EXPECT_EQ(platform::sessionBusAddress().contains(c.folder), c.trusted)
            << qPrintable(platform::sessionBusAddress());
        // bind fails on a path that already exists. The link case lands in `own`, where the first
        // case had its sockets, so they are removed before the next turn.
        QFile::remove(c.folder + QStringLiteral("/systemd/private"));
        QFile::remove(c.folder + QStringLiteral("/bus"));
    }

    if (before.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", before);
    if (!busBefore.isNull())
        qputenv("DBUS_SESSION_BUS_ADDRESS", busBefore);
}

// What a program's start finds: a daemon that takes connections and never
// answers is told from one that is not there, which every client learns of
// at once; once the toolkit is kept off it, its address leads nowhere.
TEST(SessionBus, TheStartTellsAFrozenBusFromNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    struct Case {
        const char* name;
        std::optional<std::optional<QByteArray>> listener; // none: nothing listens
        bool answers;
        bool silent;
    };
    // std::optional<QByteArray>() fills the outer optional with an empty inner one, a listener
    // without an answer; std::nullopt leaves the outer one empty, so no listener is made.
    const Case cases[] = {
        {"a daemon that answers", std::optional<QByteArray>(QByteArray("OK 1\r\n")), true, false},
        {"a frozen daemon", std::optional<QByteArray>(), false, true},
        {"nothing listens", std::nullopt, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name each turn, bus1 to bus3: a Listener leaves its file behind, which would make
        // a second bind to the same path fail.
        const QString socket = dir.filePath(QStringLiteral("bus%1").arg(++n));
        std::optional<Listener> listener;
        if (c.listener) {
            listener.emplace(QFile::encodeName(socket), *c.listener);
            ASSERT_TRUE(listener->listening);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
        const platform::SessionBusReach reach = platform::reachSessionBus();
        EXPECT_EQ(reach.address, QStringLiteral("unix:path=") + socket);
        EXPECT_EQ(reach.answers, c.answers);
        EXPECT_EQ(reach.silent, c.silent);
    }

    platform::keepToolkitOffSessionBus(dir.path());
    const platform::SessionBusReach kept = platform::reachSessionBus();
    EXPECT_TRUE(kept.address.contains(dir.path())) << qPrintable(kept.address);
    // Neither flag is set, the same result as in the table's last case.
    EXPECT_FALSE(kept.answers);
    EXPECT_FALSE(kept.silent);

    if (before.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", before);
}

} // namespace
} // namespace vandril::test
