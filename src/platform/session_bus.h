#pragma once

#include <QString>

#include <chrono>

namespace vandril::platform {

// Where the session bus listens: DBUS_SESSION_BUS_ADDRESS, or the "bus"
// socket in the runtime folder when that is unset.
[[nodiscard]] QString sessionBusAddress();

// Whether a bus daemon at `address` answers the first step of a greeting
// within `timeout`. A daemon that is stopped (SIGSTOP) still takes
// connections and then never answers; connecting through Qt would wait 25 s
// for it on the calling thread. An address of a kind this cannot try
// (anything but a local socket) counts as answering.
[[nodiscard]] bool busAnswers(const QString& address, std::chrono::milliseconds timeout);

// Whether the user's systemd manager runs, seen by the private socket it
// keeps in the runtime folder whether or not the session bus answers.
[[nodiscard]] bool userManagerRuns();

} // namespace vandril::platform
