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

// What the start of a program found of the session bus: where it is, and
// whether it answered then.
struct SessionBusReach {
    QString address;
    bool answers = false;
    // Something takes connections there and never answers (a daemon that
    // is stopped): every client waits it out. Not so when nothing listens,
    // which a client learns at once.
    bool silent = false;
};

// A greeting this long unanswered is a daemon that does not run (stopped,
// or swapped out for good): one that runs answers within microseconds, and
// more than a busy machine's worst moments.
inline constexpr std::chrono::milliseconds kBusGreetingTimeout{2000};

// Looks once, for a program about to start the toolkit.
[[nodiscard]] SessionBusReach reachSessionBus();

// Points the toolkit's own users of the session bus (the tray icon's host
// lookup, menus, accessibility, and the processes this one starts) at a
// socket that is not there, so that each fails at once instead of waiting
// out a daemon that does not answer; `runtimeFolder` is the user's own,
// where nobody else can put one. Whoever keeps the address found before
// can still reach the bus when it comes back.
void keepToolkitOffSessionBus(const QString& runtimeFolder);

// Whether the user's systemd manager runs, seen by the private socket it
// keeps in the runtime folder whether or not the session bus answers.
[[nodiscard]] bool userManagerRuns();

} // namespace vandril::platform
