#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vandril::platform {

// Pauses in waiting loops. Tests swap in a pauser that returns at once, so a
// loop of many half-second waits runs in milliseconds.
class Pauser {
public:
    virtual ~Pauser() = default;
    virtual QCoro::Task<> pause(std::chrono::milliseconds duration) = 0;
};

// Real pauses on the Qt event loop; the main thread stays free meanwhile.
class TimerPauser final : public Pauser {
public:
    QCoro::Task<> pause(std::chrono::milliseconds duration) override;
};

} // namespace vandril::platform
