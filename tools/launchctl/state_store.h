#pragma once

#include "job_record.h"
#include "platform/result.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <sys/types.h>

namespace vandril::launchctl {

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

    // $VANDRIL_LAUNCHD_STATE_DIR, else $XDG_RUNTIME_DIR/vandril-launchd when
    // that folder is ours, else /tmp/vandril-launchd-<uid>. The folder is
    // created 0700 and refused when someone else could have put files in it.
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
