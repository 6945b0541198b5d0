#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

#include <sys/types.h>

namespace vandril::launchctl {

// The fields of /proc/<pid>/stat from the third (the state letter) on, so
// that field N is at index N - 3; nothing when there is no such process.
[[nodiscard]] std::optional<QList<QByteArray>> procStatFields(pid_t pid);

// This boot of the machine (the kernel's boot id); empty when unknown.
[[nodiscard]] const QByteArray& currentBootId();

// A process named by its pid together with its start time and the boot it
// ran in, so that a pid the kernel has handed to a newer process is not
// mistaken for the one we knew, not even after a reboot, where early pids and
// start times repeat and state kept in the home folder is still there.
struct ProcessIdentity {
    pid_t pid = 0;
    quint64 startTime = 0; // clock ticks after boot
    QByteArray bootId;     // empty in records written before boots were told apart

    [[nodiscard]] bool isSet() const { return pid > 0; }
    // Still running: present, not a zombie, started when we saw it start,
    // in this boot.
    [[nodiscard]] bool isAlive() const;
    // The identity of `pid` now; unset when there is no such process.
    [[nodiscard]] static ProcessIdentity of(pid_t pid);

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// The one live child of `parent`, from the kernel's list of its children;
// unset when it has none or several.
[[nodiscard]] ProcessIdentity onlyChildOf(pid_t parent);

} // namespace vandril::launchctl
