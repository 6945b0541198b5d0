#pragma once

#include "cli/cli_arguments.h"
#include "service/service_paths.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vandril::service {
class ServiceController;
}

namespace vandril::app {

// Exit statuses of the command line.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;
inline constexpr int kExitNotInstalled = 4;
inline constexpr int kExitNotResponding = 5;
inline constexpr int kExitManagerNotAnswering = 6;

// Where a command writes its lines (each without a line feed): results to
// the first, progress and errors to the second.
struct CommandOutput {
    std::function<void(const QString&)> out;
    std::function<void(const QString&)> err;
};

// status, start, stop or restart through the controller's own operations,
// the ones the panel uses. The controller must have been built without its
// launch sequence and poll loop and must outlive the task. `serverURL` is
// the address the application opens, which status reports.
[[nodiscard]] QCoro::Task<int> runServiceCommand(const CommandLine& command, service::ServiceController& controller,
                                                 CommandOutput output,
                                                 QUrl serverURL = QUrl(QString(service::kDefaultServerURL)));

} // namespace vandril::app
