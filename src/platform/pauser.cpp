#include "platform/pauser.h"

#include <qcoro/qcorotimer.h>

namespace vandril::platform {

QCoro::Task<> TimerPauser::pause(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

} // namespace vandril::platform
