#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

class QObject;

namespace vandril::platform {

// Pauses in waiting loops. Tests swap in a pauser that returns at once, so a
// loop of many half-second waits runs in milliseconds.
class Pauser {
public:
    virtual ~Pauser() = default;
    virtual QCoro::Task<> pause(std::chrono::milliseconds duration) = 0;
    // As pause(), but ends early when `owner` is destroyed, so that a loop
    // that lives as long as its owner finishes with it instead of sleeping on.
    virtual QCoro::Task<> pauseWhileAlive(std::chrono::milliseconds duration, const QObject* owner);
};

// Real pauses on the Qt event loop; the main thread stays free meanwhile.
class TimerPauser final : public Pauser {
public:
    QCoro::Task<> pause(std::chrono::milliseconds duration) override;
    QCoro::Task<> pauseWhileAlive(std::chrono::milliseconds duration, const QObject* owner) override;
};

} // namespace vandril::platform
