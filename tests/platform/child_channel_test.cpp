#include "platform/child_channel.h"

#include "test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vandril::platform {
namespace {

// Running, not a zombie waiting to be reaped.
bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// A child that ignores SIGTERM must still go when the process that started
// it dies without a word (killed, or crashed): nobody is left to end it.
TEST(ChildChannel, AChildIgnoringSigtermDoesNotOutliveItsParent)
{
    std::optional<ChildChannel> channel = openChildChannel(nullptr);
    ASSERT_TRUE(channel);
    // Made before forking: between fork and exec only the setup itself runs.
    const std::function<void()> setup = childSetup(channel->childEnd);
    int report[2] = {-1, -1};
    ASSERT_EQ(::pipe(report), 0);

    // The stand-in for the tray: starts the child, says its pid, and dies.
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // Closed by the child's exec: the parent dies only once the child
        // runs its program, as the tray would.
        int execed[2] = {-1, -1};
        if (::pipe2(execed, O_CLOEXEC) != 0)
            ::_exit(1);
        const pid_t child = ::fork();
        if (child == 0) {
            setup();
            ::signal(SIGTERM, SIG_IGN);
            ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(execed[1]);
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(execed[0], &byte, 1);
        [[maybe_unused]] const auto written = ::write(report[1], &child, sizeof child);
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t child = 0;
    ASSERT_EQ(::read(report[0], &child, sizeof child), ssize_t(sizeof child));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    closeChildEnd(*channel);
    ::close(channel->parentEnd);

    const bool gone = test::waitUntil([&] { return !alive(child); });
    if (!gone)
        ::kill(child, SIGKILL);
    EXPECT_TRUE(gone) << "the child outlived its parent";
}

} // namespace
} // namespace vandril::platform
