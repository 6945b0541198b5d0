#include "platform/file_watcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace vandril::platform {

namespace {

// Content writes, and attribute changes (which include the link count
// dropping when the file is removed), self-deletion and self-moves.
constexpr uint32_t kWatchedEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

FileEvents toFileEvents(uint32_t mask)
{
    FileEvents events;
    // An overflowed queue lost events of unknown kind; a write is the one
    // that makes every listener look at the file again.
    if (mask & (IN_MODIFY | IN_ATTRIB | IN_Q_OVERFLOW))
        events |= FileEvent::Write;
    if (mask & IN_DELETE_SELF)
        events |= FileEvent::Delete;
    if (mask & IN_MOVE_SELF)
        events |= FileEvent::Rename;
    return events;
}

class InotifyWatch final : public FileWatch {
public:
    explicit InotifyWatch(int descriptor)
        : m_descriptor(descriptor), m_notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, &InotifyWatch::readEvents);
    }

    ~InotifyWatch() override { cancel(); }

    void cancel() override
    {
        if (m_notifier) {
            m_notifier->setEnabled(false);
            // May run inside the notifier's own activation.
            m_notifier->deleteLater();
            m_notifier = nullptr;
        }
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }

private:
    void readEvents()
    {
        FileEvents events;
        bool watchEnded = false;
        alignas(inotify_event) char buffer[4096];
        while (m_descriptor >= 0) {
            const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                events |= toFileEvents(event->mask);
                if (event->mask & IN_IGNORED)
                    watchEnded = true;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // The kernel dropped the watch (file gone, file system unmounted):
        // nothing more can arrive on this descriptor.
        if (watchEnded)
            cancel();
        // Last: a listener may delete this watch from its slot.
        if (events)
            Q_EMIT eventsOccurred(events);
    }

    int m_descriptor;
    QSocketNotifier* m_notifier;
};

} // namespace

std::unique_ptr<FileWatch> SystemFileWatcher::watch(const QString& path)
{
    const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    if (::inotify_add_watch(descriptor, QFile::encodeName(path).constData(), kWatchedEvents) < 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(descriptor);
}

} // namespace vandril::platform
