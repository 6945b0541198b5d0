/*
 * Guards each write or removal of a job's record by reading it again under the state lock and
 * comparing its supervisor pid with the owner's.
 */
#include "supervisor/owned_record.h"

#include <optional>
#include <utility>

namespace vandril::launchctl {

OwnedRecord::OwnedRecord(StateStore store, QString label, pid_t owner)
    : m_store(std::move(store)), m_label(std::move(label)), m_owner(owner)
{
}

bool OwnedRecord::update(const std::function<void(JobRecord&)>& change)
{
    if (m_lost)
        return false;
    auto lock = m_store.lock();
    std::optional<JobRecord> record;
    if (lock)
        record = m_store.readJob(m_label);
    // A failed lock leaves the record empty, so it ends the hold just as a missing record does.
    if (!record || record->supervisor.pid != m_owner) {
        m_lost = true;
        return false;
    }
    change(*record);
    (void)m_store.writeJob(*record); // a full runtime folder only costs freshness
    return true;
}

bool OwnedRecord::recheck()
{
    const auto record = m_store.readJob(m_label);
    if (!m_lost && (!record || record->supervisor.pid != m_owner))
        m_lost = true;
    return !m_lost;
}

void OwnedRecord::release()
{
    if (m_lost)
        return;
    // The check and the removal share one lock, so no other lock holder can put its own record
    // there in between.
    auto lock = m_store.lock();
    const auto record = m_store.readJob(m_label);
    if (lock && record && record->supervisor.pid == m_owner)
        m_store.removeJob(m_label);
}

} // namespace vandril::launchctl
