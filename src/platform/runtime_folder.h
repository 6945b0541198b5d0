#pragma once

#include "platform/result.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vandril::platform {

// The places a per-user runtime folder may be, best first.
struct RuntimeFolderCandidates {
    // Named by the session ($XDG_RUNTIME_DIR); used only when it passes.
    QString session;
    // The login manager's folder for the user (/run/user/<uid>), which
    // exists whether or not the session names it.
    QString system;
    // Made by us when neither of the above will do, in the temporary folder.
    QString fallback;
};

// Where the user's runtime files (the one-instance lock and socket) may go:
// the first candidate that is a real folder (not a link), owned by `uid` and
// closed to everyone else (mode 0700). The last one is created when it does
// not exist. Another user who gets there first makes it fail, with a message
// that says where and why, so that nobody can switch off what relies on it.
[[nodiscard]] Result<QString> userRuntimeFolder(const RuntimeFolderCandidates& candidates, uid_t uid);

// The candidates for this process's user and environment.
[[nodiscard]] RuntimeFolderCandidates currentRuntimeFolderCandidates();

} // namespace vandril::platform
