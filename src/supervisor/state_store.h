#pragma once

#include "supervisor/job_record.h"
#include "platform/result.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <sys/types.h>

namespace vandril::launchctl {

// What lstat() says about a folder.
struct FolderFacts {
    bool isDirectory = false; // a link is not
    uid_t owner = 0;
    unsigned mode = 0; // permission bits
};

// Everything the choice of the state folder may look at.
struct StateLocationFacts {
    uid_t uid = 0;
    QProcessEnvironment environment{QProcessEnvironment::InheritFromParent};
    std::optional<FolderFacts> userRuntime; // /run/user/<uid>; nullopt when missing
    QString accountHome;                    // the home folder in the user database
};

// $VANDRIL_LAUNCHD_STATE_DIR, else vandril-launchd in /run/user/<uid> when
// that is the user's own private folder, else in the user's XDG state folder
// ($HOME, or the account's home when HOME is unset). Never XDG_RUNTIME_DIR: a
// shell over su or ssh may lack it, and each view would then see a different
// set of jobs. Never a guessable name in /tmp that another user could take.
[[nodiscard]] Result<QString> stateFolderFor(const StateLocationFacts& facts);


// The per-user folder that holds what is loaded, so every launchctl process
// (and every supervisor) sees the same picture. Every change happens under
// one lock and every file is replaced atomically.
class StateStore {
public:
    // Holds the folder's lock until destroyed.
    class Lock {
    public:
        explicit Lock(int fd) : m_fd(fd) {}
        Lock(Lock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
        Lock& operator=(Lock&&) = delete;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock();

    private:
        int m_fd;
    };

    // The folder stateFolderFor() names for this process. It is created 0700
    // and refused when someone else could have put files in it.
    [[nodiscard]] static Result<StateStore> open(uid_t uid);
    [[nodiscard]] static Result<QString> prepareDirectory(const QString& path, uid_t uid);

    [[nodiscard]] const QString& directory() const { return m_dir; }

    [[nodiscard]] Result<Lock> lock() const;

    // Reading needs no lock: files are only ever replaced whole.
    [[nodiscard]] std::optional<JobRecord> readJob(const QString& label) const;
    [[nodiscard]] QList<JobRecord> readAllJobs() const;
    // Callers hold the lock for the next three.
    [[nodiscard]] Result<void> writeJob(const JobRecord& record) const;
    void removeJob(const QString& label) const;
    [[nodiscard]] Result<void> setEnabled(const QString& label) const;

    [[nodiscard]] bool isEnabled(const QString& label) const;

private:
    explicit StateStore(QString dir) : m_dir(std::move(dir)) {}
    [[nodiscard]] QString jobPath(const QString& label) const;
    [[nodiscard]] QStringList enabledLabels() const;

    QString m_dir;
};

} // namespace vandril::launchctl
