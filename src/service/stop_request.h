#pragma once

#include "service/service_paths.h"

#include <QDateTime>

// A stop someone asked for, noted where every process of the application
// sees it: the tray must not report a stop the command line was told to make
// as one nobody expected.
namespace vandril::service {

// Notes that a stop was asked for now; a failure only costs a notice.
void noteStopRequested(const ServicePaths& paths);
// A start ends what the last stop asked for.
void clearStopRequest(const ServicePaths& paths);
// Whether a stop was asked for at or after `since`.
[[nodiscard]] bool stopRequestedSince(const ServicePaths& paths, const QDateTime& since);

} // namespace vandril::service
