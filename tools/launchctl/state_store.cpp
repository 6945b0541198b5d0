/*
 * Keeps the loaded jobs and the enabled labels as files in one private folder per user. open()
 * picks the folder and has prepareDirectory() check it before a StateStore exists, so the other
 * methods rely on a folder that passed. Each job has its own file under jobs/, and enabled.json
 * holds the list of labels. Nothing is cached: each read goes to disk and sees what other
 * processes wrote, while writers first take lock().
 */
#include "state_store.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandril::launchctl {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A folder we may use as the parent of our own: ours and writable.
bool isUsableRuntimeDirectory(const QString& path, uid_t uid)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // stat follows links, so the runtime folder may be reached through one; write and search
    // permission are what creating our folder inside it takes.
    return ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid
        && ::access(encoded.constData(), W_OK | X_OK) == 0;
}

} // namespace

StateStore::Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the flock
}

Result<QString> StateStore::prepareDirectory(const QString& path, uid_t uid)
{
    const QByteArray encoded = QFile::encodeName(path);
    // A folder that already exists is no error here, but it has to pass the same checks below as a
    // new one.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return Error{QStringLiteral("cannot create the state folder %1: %2").arg(path, systemError(errno))};
    // lstat: a link planted at a predictable /tmp name must not redirect us.
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0)
        return Error{QStringLiteral("cannot use the state folder %1: %2").arg(path, systemError(errno))};
    if (!S_ISDIR(info.st_mode))
        return Error{QStringLiteral("the state folder %1 is not a folder").arg(path)};
    if (info.st_uid != uid)
        return Error{QStringLiteral("the state folder %1 belongs to another user (uid %2)").arg(path).arg(info.st_uid)};
    // Any group or other bit is enough to refuse: 0750 & 077 leaves 050, while 0700 & 077 leaves
    // 0.
    if ((info.st_mode & 077) != 0)
        return Error{QStringLiteral("the state folder %1 is open to other users (mode %2, expected 0700)")
                         .arg(path, QString::number(info.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')))};
    if (::mkdir(QFile::encodeName(path + QStringLiteral("/jobs")).constData(), 0700) != 0 && errno != EEXIST)
        return Error{QStringLiteral("cannot create %1/jobs: %2").arg(path, systemError(errno))};
    return path;
}

Result<StateStore> StateStore::open(uid_t uid)
{
    QString path = qEnvironmentVariable("VANDRIL_LAUNCHD_STATE_DIR");
    if (path.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // For uid 1000 and a usable /run/user/1000 this gives /run/user/1000/vandril-launchd, else
        // /tmp/vandril-launchd-1000. An unusable runtime folder is passed over without an error.
        path = isUsableRuntimeDirectory(runtime, uid) ? runtime + QStringLiteral("/vandril-launchd")
                                                      : QStringLiteral("/tmp/vandril-launchd-%1").arg(uid);
    }
    auto prepared = prepareDirectory(path, uid);
    if (!prepared)
        return prepared.error();
    return StateStore(prepared.value());
}

// Waits without a time limit until the lock is free. Each call opens the file anew and flock
// belongs to that opening, so a caller that already holds a Lock would block on itself here.
Result<StateStore::Lock> StateStore::lock() const
{
    const QByteArray path = QFile::encodeName(m_dir + QStringLiteral("/lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error{QStringLiteral("cannot open the state lock in %1: %2").arg(m_dir, systemError(errno))};
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // close() may overwrite errno, so the reason is saved first.
            const int code = errno;
            ::close(fd);
            return Error{QStringLiteral("cannot lock the state in %1: %2").arg(m_dir, systemError(code))};
        }
    }
    return Lock(fd);
}

// The label "a/b" becomes jobs/a%2Fb.job.
QString StateStore::jobPath(const QString& label) const
{
    // Labels are free text; percent-encoding keeps '/' and friends out of the
    // file name and stays reversible.
    return m_dir + QStringLiteral("/jobs/") + QString::fromLatin1(QUrl::toPercentEncoding(label)) + QStringLiteral(".job");
}

// A missing, unreadable or undecodable file and one that names another label all give nullopt. A
// supervisor takes that to mean its record is gone and unloads its job.
std::optional<JobRecord> StateStore::readJob(const QString& label) const
{
    const auto bytes = platform::files::readFile(jobPath(label));
    if (!bytes)
        return std::nullopt;
    auto record = deserializeRecord(*bytes);
    if (!record || record->definition.label != label)
        return std::nullopt;
    return record;
}

QList<JobRecord> StateStore::readAllJobs() const
{
    QList<JobRecord> records;
    const QDir jobs(m_dir + QStringLiteral("/jobs"));
    for (const QString& name : jobs.entryList({QStringLiteral("*.job")}, QDir::Files, QDir::Name)) {
        // Without the lock a file can vanish between listing and reading; it is then skipped, as
        // is one that does not decode.
        if (const auto bytes = platform::files::readFile(jobs.filePath(name))) {
            if (auto record = deserializeRecord(*bytes))
                records.append(std::move(*record));
        }
    }
    return records;
}

Result<void> StateStore::writeJob(const JobRecord& record) const
{
    return platform::files::writeFile(jobPath(record.definition.label), serializeRecord(record));
}

void StateStore::removeJob(const QString& label) const
{
    ::unlink(QFile::encodeName(jobPath(label)).constData());
}

QStringList StateStore::enabledLabels() const
{
    const auto bytes = platform::files::readFile(m_dir + QStringLiteral("/enabled.json"));
    if (!bytes)
        return {};
    QStringList labels;
    // Text that is not a JSON array yields an empty array, and so no labels.
    for (const QJsonValue& value : QJsonDocument::fromJson(*bytes).array())
        labels.append(value.toString());
    return labels;
}

bool StateStore::isEnabled(const QString& label) const
{
    return enabledLabels().contains(label);
}

// Reads the list, adds to it and writes it back whole. Without the lock, two processes adding "b"
// and "c" to ["a"] could both start from ["a"], and the later write would lose the other's label.
Result<void> StateStore::setEnabled(const QString& label) const
{
    QStringList labels = enabledLabels();
    if (labels.contains(label))
        return {};
    labels.append(label);
    return platform::files::writeFile(m_dir + QStringLiteral("/enabled.json"),
                                      QJsonDocument(QJsonArray::fromStringList(labels)).toJson(QJsonDocument::Compact));
}

} // namespace vandril::launchctl
