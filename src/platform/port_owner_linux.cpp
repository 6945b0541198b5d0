#include "platform/port_owner.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>

#include <unistd.h>

namespace vandril::platform {

namespace {

// The address bytes of the socket table's hex text, in network order; empty
// when it is not one.
QByteArray addressBytes(QByteArrayView hex)
{
    if (hex.size() != 8 && hex.size() != 32)
        return {};
    QByteArray bytes;
    for (qsizetype at = 0; at < hex.size(); at += 8) {
        bool ok = false;
        const quint32 word = QByteArray(hex.sliced(at, 8).data(), 8).toUInt(&ok, 16);
        if (!ok)
            return {};
        // Written as the machine holds the word: its bytes in memory are the
        // address's bytes in order.
        char inOrder[4];
        std::memcpy(inOrder, &word, sizeof word);
        bytes.append(inOrder, 4);
    }
    return bytes;
}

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
        if (!holdsServerAddress(QByteArrayView(local).first(colon)))
            continue;
        if (fields[9] != "0") {
            inodes.insert(fields[9]);
            uids.insert(fields[7]);
        }
    }
}

} // namespace

bool holdsServerAddress(QByteArrayView hexAddress)
{
    static const QByteArray loopback("\x7f\x00\x00\x01", 4);
    static const QByteArray any(4, '\0');
    static const QByteArray mappedPrefix = QByteArray(10, '\0') + QByteArray(2, '\xff');
    const QByteArray bytes = addressBytes(hexAddress);
    if (bytes.size() == 4)
        return bytes == loopback || bytes == any;
    if (bytes.size() != 16)
        return false;
    if (bytes == QByteArray(16, '\0'))
        return true;
    return bytes.startsWith(mappedPrefix) && (bytes.endsWith(loopback) || bytes.endsWith(any));
}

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
