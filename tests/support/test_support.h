#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "platform/folders.h"
#include "platform/logger.h"
#include "platform/preferences.h"

namespace vandril::test {

// A throw-away home folder; everything a test writes lives under it.
class TempHome {
public:
    TempHome();
    [[nodiscard]] QString path() const { return m_dir.path(); }
    // Absolute path of `relative` under the home folder.
    [[nodiscard]] QString file(const QString& relative) const;
    // Writes `contents` to `relative`, creating folders on the way.
    void write(const QString& relative, const QByteArray& contents) const;
    [[nodiscard]] QByteArray read(const QString& relative) const;
    // The platform's folders for a new user of this home, with the temporary
    // folder inside it too, so that a test never reaches the shared one.
    [[nodiscard]] platform::Folders folders() const;

private:
    QTemporaryDir m_dir;
};

class MemoryPreferences final : public platform::Preferences {
public:
    [[nodiscard]] QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        if (failingFile.isEmpty())
            m_values.insert(key, value);
    }
    void remove(const QString& key) override
    {
        if (failingFile.isEmpty())
            m_values.remove(key);
    }
    [[nodiscard]] QString lastWriteError() const override { return failingFile; }
    QHash<QString, QVariant> m_values;
    // When set, every change is lost, as with a settings file that cannot be written.
    QString failingFile;
};

class RecordingLogger final : public platform::Logger {
public:
    void info(const QString& message) override { infos.append(message); }
    void error(const QString& message) override { errors.append(message); }
    void debug(const QString& message) override { debugs.append(message); }
    QStringList infos;
    QStringList errors;
    QStringList debugs;
};

// Runs the event loop until `task` finishes; fails the test when it takes
// longer than `timeout`. Answers the task's value (nullopt on time-out), or
// for a Task<> whether it finished.
template <typename T>
auto runTask(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    constexpr bool isVoid = std::is_void_v<T>;
    using Stored = std::conditional_t<isVoid, bool, T>;
    std::optional<Stored> result;
    QEventLoop loop;
    QObject context;
    if constexpr (isVoid) {
        QCoro::connect(std::move(task), &context, [&]() {
            result = true;
            loop.quit();
        });
    } else {
        QCoro::connect(std::move(task), &context, [&](T value) {
            result = std::move(value);
            loop.quit();
        });
    }
    if (!result) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(result.has_value()) << "task did not finish in " << timeout.count() << " ms";
    if constexpr (isVoid)
        return result.has_value();
    else
        return result;
}

// Spins the event loop until `condition` holds or `timeout` passes.
template <typename Predicate>
bool waitUntil(Predicate condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Checks `condition` every 20 ms until it holds or `timeout` passes, for
// tests whose observed world lives in other processes and needs no event
// loop to move.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A FIFO at `path` (made here) for readers that must never wait on one.
// Should a reader block in open() on it all the same, the other end is
// opened and closed again every `patience`, so the reader sees an empty
// stream and the test fails instead of hanging; rescued() tells whether that
// was needed. The rescuing thread ends with the object.
class FifoRescue {
public:
    explicit FifoRescue(QString path, std::chrono::milliseconds patience = std::chrono::seconds(2));
    ~FifoRescue();
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    [[nodiscard]] bool made() const { return m_made; }
    [[nodiscard]] bool rescued() const { return m_rescued.load(); }

private:
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_rescued {false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// Things other than a regular file that a reader of logs may find at a
// path: a FIFO, a folder, links to a FIFO (made at `fifoElsewhere`, which the
// caller keeps as a FifoRescue) and to devices. `make` puts one at `path`; a
// FIFO it makes lives as long as what it answers. `remove` takes it away.
struct NotARegularFile {
    const char* name;
    std::function<std::unique_ptr<FifoRescue>(const QString& path)> make;
};
[[nodiscard]] std::vector<NotARegularFile> notRegularFiles(const QString& fifoElsewhere);
void removeNotRegularFile(const QString& path);

// The web engine writes a profile's last files after the profile object is
// gone; waits for them so the home folder can be removed.
void settleProfileFolder(const QString& folder);

} // namespace vandril::test
