#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

#include <memory>

namespace vandril::platform {

enum class FileEvent {
    Write = 0x1,
    Delete = 0x2,
    Rename = 0x4,
};
Q_DECLARE_FLAGS(FileEvents, FileEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(FileEvents)

// A watch on one file (not its path): write, delete and rename events are
// delivered on the main thread. After a delete or rename the watch keeps
// following the old file, so callers re-arm on the path to see a new one.
class FileWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Stops delivery and releases the descriptor; safe to call twice.
    virtual void cancel() = 0;

Q_SIGNALS:
    void eventsOccurred(vandril::platform::FileEvents events);
};

class FileWatcher {
public:
    virtual ~FileWatcher() = default;
    // nullptr when the file cannot be opened (for example, it does not exist).
    [[nodiscard]] virtual std::unique_ptr<FileWatch> watch(const QString& path) = 0;
};

// inotify on Linux.
class SystemFileWatcher final : public FileWatcher {
public:
    [[nodiscard]] std::unique_ptr<FileWatch> watch(const QString& path) override;
};

} // namespace vandril::platform
