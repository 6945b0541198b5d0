#pragma once

#include "supervisor/job_record.h"
#include "supervisor/state_store.h"

#include <QString>

#include <functional>

#include <sys/types.h>

namespace vandril::launchctl {

// A supervisor's hold on its job's record in the state folder. The record
// is its own only while it names the supervisor; once it is gone or names
// another, the hold is lost for good and the state is left alone.
class OwnedRecord {
public:
    OwnedRecord(StateStore store, QString label, pid_t owner);

    // Applies `change` under the state lock and saves it. False, changing
    // nothing, when the hold is (or turns out to be) lost.
    bool update(const std::function<void(JobRecord&)>& change);
    // Looks again without the lock; false once the hold is lost.
    bool recheck();
    // Removes the record, if it is still ours, when the job is unloaded.
    void release();

private:
    StateStore m_store;
    QString m_label;
    pid_t m_owner;
    bool m_lost = false;
};

} // namespace vandril::launchctl
