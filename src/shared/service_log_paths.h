#pragma once

#include "logs/log_tailer.h"

namespace vandril::service {
class ServiceController;
}

namespace vandril::app {

// Where the log window and `vandril-companion logs` find each log of the
// service. The server's own log lives in the data folder, which may move, so
// it is asked for at every read; once the controller is gone, the default
// data folder's is.
[[nodiscard]] logs::LogTailer::PathProvider serviceLogPaths(service::ServiceController& controller);

} // namespace vandril::app
