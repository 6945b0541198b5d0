/*
 * Tells processes apart by what the kernel reports under /proc. The stat line is split into
 * fields, from which the state letter and start time are taken; these, with the boot id, make up
 * an identity that can later be checked against the live process. Failures to read or parse come
 * back as an empty result or an unset identity.
 */
#include "supervisor/process_identity.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <optional>

namespace vandril::launchctl {

namespace {

struct ProcStat {
    char state = '?';
    quint64 startTime = 0;
};

std::optional<ProcStat> readProcStat(pid_t pid)
{
    const auto fields = procStatFields(pid);
    // Field 22 sits at index 19 because the list starts with field 3, so at least 20 fields are
    // needed.
    constexpr qsizetype kStartTimeIndex = 22 - 3;
    if (!fields || fields->size() <= kStartTimeIndex)
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields->at(kStartTimeIndex).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ProcStat{fields->first().at(0), start};
}

} // namespace

std::optional<QList<QByteArray>> procStatFields(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // The command name in parentheses may hold blanks and parentheses itself;
    // the fields after the last ')' are plain numbers, starting with field 3.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skips the parenthesis and the blank after it: "7 (a) b) S 1" gives "S", "1". A line that
    // ends there gives one empty field, which is refused, so callers may take the first character
    // of the first field.
    QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.first().isEmpty())
        return std::nullopt;
    return fields;
}

// Read once per process; a failed read is kept as an empty id too.
const QByteArray& currentBootId()
{
    static const QByteArray id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }();
    return id;
}

bool ProcessIdentity::isAlive() const
{
    if (pid <= 0)
        return false;
    if (!bootId.isEmpty() && bootId != currentBootId())
        return false;
    const auto stat = readProcStat(pid);
    if (!stat)
        return false;
    // A zombie has exited already; whoever should reap it may never do so
    // (an orphan under a container's init, for one).
    if (stat->state == 'Z' || stat->state == 'X' || stat->state == 'x')
        return false;
    // A start time of 0 means none was recorded, and then the pid and boot have to do.
    return startTime == 0 || stat->startTime == startTime;
}

ProcessIdentity ProcessIdentity::of(pid_t pid)
{
    const auto stat = readProcStat(pid);
    if (!stat)
        return {};
    return {pid, stat->startTime, currentBootId()};
}

ProcessIdentity onlyChildOf(pid_t parent)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An empty list still splits into one empty string, which passes the size check and then fails
    // as a number.
    const QList<QByteArray> pids = file.readAll().simplified().split(' ');
    if (pids.size() != 1)
        return {};
    bool ok = false;
    const int pid = pids.first().toInt(&ok);
    if (!ok || pid <= 0)
        return {};
    const ProcessIdentity child = ProcessIdentity::of(pid);
    // An identity can be taken of a zombie as well, so one that has exited but is not yet reaped
    // is dropped here.
    return child.isAlive() ? child : ProcessIdentity{};
}

} // namespace vandril::launchctl
