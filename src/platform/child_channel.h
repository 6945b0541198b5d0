#pragma once

#include <QString>

#include <functional>
#include <optional>

// A private channel to a child process: a connected socket pair whose one end
// the child inherits under a fixed descriptor number. Nothing is named on the
// file system, so no other local user can reach or race it.
namespace vandril::platform {

// The descriptor a child finds its end of the channel on.
inline constexpr int kChildChannelDescriptor = 3;

struct ChildChannel {
    // Ours; the caller owns it (hand it to a socket or close it).
    int parentEnd = -1;
    // The child's, until closeChildEnd() once the child has started.
    int childEnd = -1;
};

// Both ends close on exec; only what childSetup() hands over reaches the child.
// nullopt with the system's reason in `error` when no pair can be made.
[[nodiscard]] std::optional<ChildChannel> openChildChannel(QString* error);

// For QProcess::setChildProcessModifier: runs in the child between fork and
// exec (async-signal-safe calls only). Puts `childEnd` on
// kChildChannelDescriptor for the program, and ends the child with SIGKILL
// should this process die before the channel says so.
[[nodiscard]] std::function<void()> childSetup(int childEnd);

// After the child started (or failed to): our copy of its end goes, so that
// the channel closes when the child does.
void closeChildEnd(ChildChannel& channel);

// In the child: whether `descriptor` is an inherited socket; if so it is kept
// from the child's own children.
[[nodiscard]] bool adoptInheritedChannel(int descriptor);

// In the child: ends this process with SIGTERM when its parent dies.
void endWithParent();

} // namespace vandril::platform
