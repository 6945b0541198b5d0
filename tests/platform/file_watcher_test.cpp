/*
 * Runs SystemFileWatcher on real files in a temporary home and checks which events a watch
 * delivers, how they are grouped and when its descriptor is given back. A test arms a watch,
 * connects a listener, changes the file and then waits for the signal. The listener has to be
 * connected before the change, or a delivery could be missed. Descriptors are counted through
 * /proc, which ties these tests to Linux.
 */
#include "platform/file_watcher.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vandril::platform {
namespace {

// Only the difference between two calls means anything, as the process has other descriptors open
// too. QDir::System lets in entries that are not regular files, such as sockets and pipes.
int openDescriptorCount()
{
    return static_cast<int>(QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// Opens and closes the file on every call, so the bytes have reached it on return. Appending keeps
// the same file, which a watch on it depends on.
void append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

// Everything one watch delivered.
struct Recorder {
    // `context` is the receiver, so the connection ends with the recorder and the lambda cannot
    // run on a destroyed one.
    explicit Recorder(FileWatch& watch)
    {
        QObject::connect(&watch, &FileWatch::eventsOccurred, &context, [this](FileEvents events) {
            seen |= events;
            ++emissions;
        });
    }
    // Satisfied once all wanted flags have been seen, even if others came along or they were
    // spread over several deliveries. Tests that allow nothing else compare `seen` itself.
    bool waitFor(FileEvents wanted, std::chrono::milliseconds timeout = 5s)
    {
        return test::waitUntil([&] { return (seen & wanted) == wanted; }, timeout);
    }
    QObject context;
    FileEvents seen;
    int emissions = 0;
};

class SystemFileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override { home.write(u"agent.plist"_s, "<plist/>"); }
    [[nodiscard]] QString path() const { return home.file(u"agent.plist"_s); }

    test::TempHome home;
    SystemFileWatcher watcher;
};

TEST_F(SystemFileWatcherTest, MissingFileGivesNoWatch)
{
    // A missing file yields null at once, not a watch that waits for it to appear; a missing
    // folder is treated alike.
    EXPECT_EQ(watcher.watch(home.file(u"missing.plist"_s)), nullptr);
    EXPECT_EQ(watcher.watch(home.file(u"no/such/folder/agent.plist"_s)), nullptr);
}

TEST_F(SystemFileWatcherTest, WritesAreSeenAndCoalesced)
{
    auto watch = watcher.watch(path());
    ASSERT_NE(watch, nullptr);
    Recorder recorder(*watch);
    // Several writes before the event loop runs arrive as one delivery.
    for (int i = 0; i < 5; ++i)
        append(path(), "x");
    ASSERT_TRUE(recorder.waitFor(FileEvent::Write));
    EXPECT_EQ(recorder.seen, FileEvents(FileEvent::Write));
    EXPECT_EQ(recorder.emissions, 1);

    // Still watching afterwards.
    append(path(), "y");
    EXPECT_TRUE(test::waitUntil([&] { return recorder.emissions == 2; }));
}

TEST_F(SystemFileWatcherTest, SeesTheFileLeavingItsPath)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
        FileEvent expected;
        bool fileGone; // the kernel drops the watch, and with it our descriptor
    };
    const Case cases[] = {
        {"deleted", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, FileEvent::Delete, true},
        {"moved away", [](const QString& p) { ASSERT_TRUE(QFile::rename(p, p + u".bak"_s)); }, FileEvent::Rename, false},
        // An editor's save: a new file renamed over the old one. The old file
        // loses its last name, which is a delete for the watched file.
        {"replaced by rename",
         [](const QString& p) {
             QFile fresh(p + u".tmp"_s);
             ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
             fresh.write("<plist version=\"1.0\"/>");
             fresh.close();
             // QFile::rename refuses to overwrite an existing file, so the replacement needs the
             // system call.
             ASSERT_EQ(::rename(QFile::encodeName(fresh.fileName()).constData(), QFile::encodeName(p).constData()), 0);
         },
         FileEvent::Delete, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have deleted or moved the file, so each one starts by putting it
        // back.
        home.write(u"agent.plist"_s, "<plist/>");
        QFile::remove(path() + u".bak"_s);
        const int descriptorsBefore = openDescriptorCount();
        auto watch = watcher.watch(path());
        ASSERT_NE(watch, nullptr);
        Recorder recorder(*watch);
        c.change(path());
        ASSERT_TRUE(recorder.waitFor(c.expected)) << "seen " << recorder.seen.toInt();
        if (c.fileGone) {
            // Checked before cancel(): the descriptor must already be gone once the delete has
            // been reported.
            EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        } else {
            // Still the same file, now under another name.
            const int before = recorder.emissions;
            append(path() + u".bak"_s, "moved");
            EXPECT_TRUE(test::waitUntil([&] { return recorder.emissions > before; }));
        }
        watch->cancel();
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);

        // Re-arming on the path follows whatever file is there now.
        if (QFile::exists(path())) {
            // Only the replaced file gets here, since the other two cases leave nothing at the
            // path. The new watch must report a write to the new file.
            auto again = watcher.watch(path());
            ASSERT_NE(again, nullptr);
            Recorder later(*again);
            append(path(), "z");
            EXPECT_TRUE(later.waitFor(FileEvent::Write));
        }
    }
}

TEST_F(SystemFileWatcherTest, CancelStopsDeliveryAndReleasesTheDescriptor)
{
    const int descriptorsBefore = openDescriptorCount();
    auto watch = watcher.watch(path());
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore + 1);
    Recorder recorder(*watch);
    watch->cancel();
    // A second cancel must do nothing, least of all close a descriptor number that may have been
    // reused.
    watch->cancel();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    append(path(), "x");
    // Proves an absence, so a passing run spends the full 300 ms here.
    EXPECT_FALSE(test::waitUntil([&] { return recorder.emissions > 0; }, 300ms));

    auto destroyed = watcher.watch(path());
    ASSERT_NE(destroyed, nullptr);
    // Destroying a watch that was never cancelled must release its descriptor too.
    destroyed.reset();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST_F(SystemFileWatcherTest, ListenerMayDropTheWatchFromItsSlot)
{
    // Held where the slot can reset it: the watch is destroyed in the middle of its own signal, so
    // its code must not touch the object after emitting.
    std::unique_ptr<FileWatch> watch = watcher.watch(path());
    ASSERT_NE(watch, nullptr);
    FileEvents seen;
    QObject context;
    QObject::connect(watch.get(), &FileWatch::eventsOccurred, &context, [&](FileEvents events) {
        seen |= events;
        if (events.testFlag(FileEvent::Delete))
            watch.reset();
    });
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(test::waitUntil([&] { return watch == nullptr; }));
    EXPECT_TRUE(seen.testFlag(FileEvent::Delete));
    // Let the deferred clean-up run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace vandril::platform
