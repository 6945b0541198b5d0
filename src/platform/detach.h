#pragma once

#include <qcoro/qcorotask.h>

#include <utility>

namespace vandril::platform {

// Starts a coroutine that nobody awaits: it runs on the main thread and frees
// itself when it finishes. Whatever it touches after a suspension must be
// guarded by the coroutine itself (QPointer).
inline void detach(QCoro::Task<>&& task)
{
    [[maybe_unused]] auto dropped = std::move(task);
}

} // namespace vandril::platform
