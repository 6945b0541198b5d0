#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vandril::platform {
class Clock;
class FileWatch;
class FileWatcher;
} // namespace vandril::platform

namespace vandril::service {

// Watches the LaunchAgent file by its path: an editor's save replaces the
// file, so after a removal or rename the watch moves to whatever is at the
// path a moment later, if anything.
class LaunchAgentWatch final : public QObject {
    Q_OBJECT
public:
    // `changed` runs after every event. `watcher` and `clock` must outlive
    // this object.
    LaunchAgentWatch(platform::FileWatcher* watcher, platform::Clock* clock, QString path,
                     std::function<void()> changed, QObject* parent = nullptr);
    ~LaunchAgentWatch() override;
    Q_DISABLE_COPY_MOVE(LaunchAgentWatch)

    void start();
    void stop();

private:
    void onEvents(int events);

    platform::FileWatcher* m_watcher;
    platform::Clock* m_clock;
    QString m_path;
    std::function<void()> m_changed;
    std::unique_ptr<platform::FileWatch, void (*)(platform::FileWatch*)> m_watch;
};

} // namespace vandril::service
