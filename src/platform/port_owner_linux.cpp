#include "platform/port_owner.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

namespace vandril::platform {

namespace {

// The socket inodes of listeners on `port` in one of /proc/net/tcp{,6}:
// "sl local_address rem_address st ... uid timeout inode", addresses as
// HEX_ADDRESS:HEX_PORT, state 0A for LISTEN.
void collectListeners(const QString& table, quint16 port, QSet<QByteArray>& inodes, QSet<QByteArray>& uids)
{
    const auto text = files::readRegularFile(table, 64 * files::kMaxStructuredFileBytes);
    if (!text)
        return;
    const QList<QByteArray> lines = text.value().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != "0A")
            continue;
        const QByteArray local = fields[1];
        const qsizetype colon = local.lastIndexOf(':');
        bool ok = false;
        if (colon < 0 || local.mid(colon + 1).toUInt(&ok, 16) != port || !ok)
            continue;
        if (fields[9] != "0") {
            inodes.insert(fields[9]);
            uids.insert(fields[7]);
        }
    }
}

} // namespace

std::optional<PortOwner> listeningProcess(quint16 port)
{
    QSet<QByteArray> inodes;
    QSet<QByteArray> uids;
    collectListeners(QStringLiteral("/proc/net/tcp"), port, inodes, uids);
    collectListeners(QStringLiteral("/proc/net/tcp6"), port, inodes, uids);
    if (inodes.isEmpty())
        return std::nullopt;
    QSet<QString> links;
    for (const QByteArray& inode : inodes)
        links.insert(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode)));

    // Only our own processes' descriptors can be read; a listener owned by
    // another user stays nameless.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(name);
        const QStringList fds = QDir(fdFolder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            char target[64] = {};
            const QByteArray link = QFile::encodeName(fdFolder + QLatin1Char('/') + fd);
            const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
            if (length <= 0 || !links.contains(QString::fromLatin1(target, length)))
                continue;
            const auto comm = files::readRegularFile(QStringLiteral("/proc/%1/comm").arg(name), 4096);
            return PortOwner{comm ? QString::fromUtf8(comm.value()).trimmed() : QString(), pid,
                             QFileInfo(QStringLiteral("/proc/%1/exe").arg(name)).symLinkTarget()};
        }
    }
    // Every descriptor of our own processes was readable: a listener of ours
    // with no owner left is one that exited while we looked.
    const uid_t self = ::geteuid();
    if (self == 0 || uids == QSet<QByteArray>{QByteArray::number(self)})
        return std::nullopt;
    return PortOwner{};
}

} // namespace vandril::platform
