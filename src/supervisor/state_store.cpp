/*
 * Keeps the loaded jobs as one file each in a per-user folder, with a list of enabled labels
 * beside them. Opening a store gathers facts about the user, picks the folder from them, creates
 * its parents and then checks the folder itself before a store exists. Readers go straight to the
 * files and treat one they cannot read or parse as absent. Writers do not take the lock
 * themselves: the caller takes it first and keeps it across the whole read, change and write.
 */
#include "supervisor/state_store.h"

#include "platform/files.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandril::launchctl {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Uses lstat, so a link to a folder is reported as no folder. The mode keeps the set-id and sticky
// bits next to the permissions, so a comparison with 0700 also fails for 01700.
std::optional<FolderFacts> folderFacts(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FolderFacts{S_ISDIR(info.st_mode), info.st_uid, info.st_mode & 07777u};
}

QString accountHome(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() may return -1 when the system names no limit, and then 16384 bytes are used.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry is no error for getpwuid_r: it returns 0 and leaves the found
    // pointer null. The folder name points into the buffer, so it is converted to a string of its
    // own before the buffer goes.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

QString userRuntimeFolder(uid_t uid)
{
    return QStringLiteral("/run/user/%1").arg(uid);
}

} // namespace

StateStore::Lock::~Lock()
{
    // A lock that has been moved from holds -1 and closes nothing, so the descriptor is closed
    // just once.
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the flock
}

// Creates the folder if need be, then puts a new and an existing one through the same checks,
// since EEXIST says nothing about what is there or whose it is.
Result<QString> StateStore::prepareDirectory(const QString& path, uid_t uid)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return Error{QStringLiteral("cannot create the state folder %1: %2").arg(path, systemError(errno))};
    // lstat: a link planted in the folder's place must not redirect us.
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0)
        return Error{QStringLiteral("cannot use the state folder %1: %2").arg(path, systemError(errno))};
    if (!S_ISDIR(info.st_mode))
        return Error{QStringLiteral("the state folder %1 is not a folder").arg(path)};
    if (info.st_uid != uid)
        return Error{QStringLiteral("the state folder %1 belongs to another user (uid %2)").arg(path).arg(info.st_uid)};
    // Any permission for group or others is refused: 0750 leaves 050 after the mask, and the
    // message shows the mode in octal as 0750.
    if ((info.st_mode & 077) != 0)
        return Error{QStringLiteral("the state folder %1 is open to other users (mode %2, expected 0700)")
                         .arg(path, QString::number(info.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')))};
    if (::mkdir(QFile::encodeName(path + QStringLiteral("/jobs")).constData(), 0700) != 0 && errno != EEXIST)
        return Error{QStringLiteral("cannot create %1/jobs: %2").arg(path, systemError(errno))};
    return path;
}

// Takes the first choice that applies: the override, the runtime folder, then the state folder
// under a home. The override is returned as it stands, and it is open() that puts the result
// through prepareDirectory().
Result<QString> stateFolderFor(const StateLocationFacts& facts)
{
    const QProcessEnvironment& environment = facts.environment;
    if (const QString chosen = environment.value(QStringLiteral("VANDRIL_LAUNCHD_STATE_DIR")); !chosen.isEmpty())
        return chosen;
    if (facts.userRuntime && facts.userRuntime->isDirectory && facts.userRuntime->owner == facts.uid
        && facts.userRuntime->mode == 0700) {
        return QString(userRuntimeFolder(facts.uid) + QStringLiteral("/vandril-launchd"));
    }
    QProcessEnvironment withHome = environment;
    // A relative HOME counts as unusable just like an unset one, because the folder would then
    // depend on where the command was run. The account's home is put into a copy of the
    // environment, which leaves the given facts unchanged.
    if (!QDir::isAbsolutePath(environment.value(QStringLiteral("HOME")))) {
        if (!QDir::isAbsolutePath(facts.accountHome))
            return Error{QStringLiteral("no folder for the service manager's state: /run/user/%1 is not usable and "
                                        "uid %1 has no home folder")
                             .arg(facts.uid)};
        withHome.insert(QStringLiteral("HOME"), facts.accountHome);
    }
    // The XDG state folder is what the user's log folder is on Linux.
    return QString(platform::Folders::xdg(withHome).userLogs + QStringLiteral("/vandril-launchd"));
}

Result<StateStore> StateStore::open(uid_t uid)
{
    const StateLocationFacts facts{uid, QProcessEnvironment::systemEnvironment(), folderFacts(userRuntimeFolder(uid)),
                                   accountHome(uid)};
    const auto chosen = stateFolderFor(facts);
    if (!chosen)
        return chosen.error();
    // Only the parents are made here; the last folder is left to prepareDirectory(), which creates
    // it with mode 0700 and checks it.
    const QString& path = chosen.value();
    // A fresh account may not have the state folder's parents yet.
    if (auto made = platform::files::createDirectories(QFileInfo(path).path()); !made)
        return made.error();
    auto prepared = prepareDirectory(path, uid);
    if (!prepared)
        return prepared.error();
    return StateStore(prepared.value());
}

// Waits without a time limit until the lock is free. Each call opens the file anew, and flock()
// treats separate opens as rivals, so a caller that already holds the lock would wait for itself
// forever.
Result<StateStore::Lock> StateStore::lock() const
{
    const QByteArray path = QFile::encodeName(m_dir + QStringLiteral("/lock"));
    // Without O_CLOEXEC a program started while the lock is held would inherit the descriptor and
    // keep the lock after this process has closed its own.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error{QStringLiteral("cannot open the state lock in %1: %2").arg(m_dir, systemError(errno))};
    while (::flock(fd, LOCK_EX) != 0) {
        // A signal may interrupt the wait, which is then resumed; other errors end it.
        if (errno != EINTR) {
            // Saved first because close() may change errno.
            const int code = errno;
            ::close(fd);
            return Error{QStringLiteral("cannot lock the state in %1: %2").arg(m_dir, systemError(code))};
        }
    }
    return Lock(fd);
}

// The label a/b is stored as a%2Fb.job, directly inside the jobs folder.
QString StateStore::jobPath(const QString& label) const
{
    // Labels are free text; percent-encoding keeps '/' and friends out of the
    // file name and stays reversible.
    return m_dir + QStringLiteral("/jobs/") + QString::fromLatin1(QUrl::toPercentEncoding(label)) + QStringLiteral(".job");
}

std::optional<JobRecord> StateStore::readJob(const QString& label) const
{
    const auto bytes = platform::files::readFile(jobPath(label));
    if (!bytes)
        return std::nullopt;
    auto record = deserializeRecord(*bytes);
    // The label inside the file must match the one asked for, as later writes take their path from
    // the record and would otherwise go to another file.
    if (!record || record->definition.label != label)
        return std::nullopt;
    return record;
}

// Files that cannot be read or parsed are skipped, so one bad record does not hide the others.
// Sorting by file name keeps the order the same from call to call.
QList<JobRecord> StateStore::readAllJobs() const
{
    QList<JobRecord> records;
    const QDir jobs(m_dir + QStringLiteral("/jobs"));
    for (const QString& name : jobs.entryList({QStringLiteral("*.job")}, QDir::Files, QDir::Name)) {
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

// The result of unlink() is ignored, so removing a job that has no file does nothing.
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
    // Malformed JSON yields an empty array, and with it no labels.
    for (const QJsonValue& value : QJsonDocument::fromJson(*bytes).array())
        labels.append(value.toString());
    return labels;
}

bool StateStore::isEnabled(const QString& label) const
{
    return enabledLabels().contains(label);
}

// Reads the whole list and writes it back with one label more, so two callers without the lock
// could each drop the other's label. A label already present counts as success and leaves the file
// untouched.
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
