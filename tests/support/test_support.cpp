/*
 * Implements the shared helpers: a temporary home folder, a fake file watcher, waiting loops, and
 * makers of paths that are not regular files. The FIFO helper runs its own thread, which shares a
 * stop flag with the destructor under a mutex and frees a reader stuck in open().
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandril::test {

TempHome::TempHome()
{
    EXPECT_TRUE(m_dir.isValid());
}

QString TempHome::file(const QString& relative) const
{
    return m_dir.filePath(relative);
}

void TempHome::write(const QString& relative, const QByteArray& contents) const
{
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed assertion returns from this function only; the calling test runs on, marked as
    // failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(contents);
}

platform::Folders TempHome::folders() const
{
    platform::Folders folders = platform::Folders::forHome(path());
    folders.temporary = file(QStringLiteral("tmp"));
    return folders;
}

QByteArray TempHome::read(const QString& relative) const
{
    // A file that cannot be opened reads as empty, just like one without contents.
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace vandril::test

#include "service_fakes.h"

namespace vandril::test {

std::unique_ptr<platform::FileWatch> FakeFileWatcher::watch(const QString& path)
{
    if (!QFileInfo::exists(path))
        return nullptr;
    watchedPaths.append(path);
    auto watch = std::make_unique<FakeFileWatch>();
    // The caller owns the watch; this only notes the latest one for the test.
    current = watch.get();
    return watch;
}

} // namespace vandril::test

namespace vandril::test {

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition comes before the deadline, so it is tested at least once even with a zero
    // timeout, and once more after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void settleProfileFolder(const QString& folder)
{
    // The result is dropped on purpose: a profile that never writes these files costs three
    // seconds, not a failure.
    const QDir dir(folder);
    (void)waitUntil(
        [&] {
            return dir.exists(QStringLiteral("user_prefs.json"))
                && dir.exists(QStringLiteral("Network Persistent State"));
        },
        std::chrono::seconds(3));
    // The last writes land together; one more turn lets them finish.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

FifoRescue::FifoRescue(QString path, std::chrono::milliseconds patience)
    : m_path(std::move(path))
{
    const QByteArray native = QFile::encodeName(m_path);
    m_made = ::mkfifo(native.constData(), 0600) == 0;
    EXPECT_TRUE(m_made) << qPrintable(m_path);
    m_thread = std::thread([this, native, patience] {
        std::unique_lock lock(m_mutex);
        // wait_for() answers false when the patience runs out, which leads to one rescue attempt,
        // and true once stopping is set, which ends the thread.
        while (!m_wake.wait_for(lock, patience, [this] { return m_stopping; })) {
            // Without a reader waiting this fails at once (ENXIO) and never
            // blocks; with one, the reader's open() returns.
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                m_rescued = true;
            }
        }
    });
}

FifoRescue::~FifoRescue()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // test of it and its wait. The join must finish before the members the thread uses are
        // destroyed.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::vector<NotARegularFile> notRegularFiles(const QString& fifoElsewhere)
{
    // The target is captured by value because the makers outlive this call. Links need no rescuer
    // of their own, hence the null pointer.
    const auto link = [](const QString& target) {
        return [target](const QString& path) {
            EXPECT_TRUE(QFile::link(target, path));
            return std::unique_ptr<FifoRescue>();
        };
    };
    return {
        {"FIFO", [](const QString& path) { return std::make_unique<FifoRescue>(path); }},
        {"folder",
         [](const QString& path) {
             EXPECT_TRUE(QDir().mkpath(path));
             return std::unique_ptr<FifoRescue>();
         }},
        {"link to a FIFO", link(fifoElsewhere)},
        {"link to /dev/null", link(QStringLiteral("/dev/null"))},
        {"link to /dev/zero", link(QStringLiteral("/dev/zero"))},
    };
}

void removeNotRegularFile(const QString& path)
{
    // Removing a link leaves its target alone. A folder cannot be removed this way and falls
    // through to the recursive removal.
    if (!QFile::remove(path)) {
        EXPECT_TRUE(QDir(path).removeRecursively());
    }
}

} // namespace vandril::test
