/*
 * Calls a function on each event of one file and keeps following the path when the file is
 * replaced. start() opens a watch, and onEvents() reports the event; after a removal or rename it
 * also drops the watch and launches a coroutine that calls start() again after a short delay.
 */
#include "service/launch_agent_watch.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/file_watcher.h"

#include <QPointer>

namespace vandril::service {

using namespace std::chrono_literals;

namespace {

constexpr auto kRearmDelay = 150ms;

} // namespace

LaunchAgentWatch::LaunchAgentWatch(platform::FileWatcher* watcher, platform::Clock* clock, QString path,
                                   std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_watcher(watcher)
    , m_clock(clock)
    , m_path(std::move(path))
    , m_changed(std::move(changed))
    , m_watch(nullptr, [](platform::FileWatch* watch) {
        // Deletion is deferred because stop() can run from onEvents(), while this same watch is
        // still emitting its signal.
        if (watch) {
            watch->cancel();
            watch->deleteLater();
        }
    })
{
}

LaunchAgentWatch::~LaunchAgentWatch() = default;

void LaunchAgentWatch::start()
{
    stop();
    auto watch = m_watcher->watch(m_path);
    // Without a watch the object stays idle until start() is called again.
    if (!watch)
        return;
    connect(watch.get(), &platform::FileWatch::eventsOccurred, this,
            [this](platform::FileEvents events) { onEvents(events.toInt()); });
    m_watch.reset(watch.release());
}

void LaunchAgentWatch::stop()
{
    m_watch.reset();
}

void LaunchAgentWatch::onEvents(int events)
{
    if (m_changed)
        m_changed();
    const platform::FileEvents fired = platform::FileEvents::fromInt(events);
    if (!(fired & (platform::FileEvent::Delete | platform::FileEvent::Rename)))
        return;
    // The file was removed or replaced: follow the path, not the old file.
    stop();
    // The lambda captures nothing on purpose: captures would die with the lambda object at the end
    // of onEvents(), while parameters live in the coroutine's frame across the pause.
    auto rearm = [](QPointer<LaunchAgentWatch> self, platform::Clock* clock) -> QCoro::Task<> {
        co_await clock->pauseUnlessGone(kRearmDelay, self.data());
        if (!self)
            co_return;
        self->start();
        // What changed before the new watch was there is seen now.
        if (self->m_watch && self->m_changed)
            self->m_changed();
    };
    platform::detach(rearm(this, m_clock));
}

} // namespace vandril::service
