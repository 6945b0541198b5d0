#pragma once

#include "supervisor/job_record.h"

#include <QString>

#include <sys/types.h>

namespace vandril::launchctl {

// `list <label>`: the dictionary the application scans for "PID"; the PID
// line is there only while `hasProcess`. `loginEntryMissing`: the job is to
// run at load, but nothing loads it at the next login.
[[nodiscard]] QString formatListEntry(const JobRecord& record, bool hasProcess, bool loginEntryMissing = false);

// `print gui/<uid>/<label>`: a readable description for diagnostics.
[[nodiscard]] QString formatPrint(const JobRecord& record, uid_t uid, bool hasProcess, bool enabled);

// "exit code 3", "signal 11 (Segmentation fault)" and the like.
[[nodiscard]] QString describeWaitStatus(int waitStatus);

} // namespace vandril::launchctl
