/*
 * Looks up one field of the process's own status in /proc, reading the file afresh on each call.
 */
#include "process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

long statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:    5120 kB" is trimmed to "5120 kB" and split at the space,
        // giving 5120.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}
