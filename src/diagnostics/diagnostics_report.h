#pragma once

#include "platform/diagnostic_tools.h"
#include "service/service_manager.h"
#include "service/service_paths.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vandril::platform {
class ProcessRunner;
}

namespace vandril::service {
class ServiceController;
}

namespace vandril::diagnostics {

// Everything the report reads, gathered when it starts, so that a report
// can be made for any folder layout and without a live controller.
struct ReportInputs {
    service::ServicePaths paths{platform::Folders{}};
    QString dataFolder;
    qint64 port = 8080;
    bool isRunning = false;
    // Read at the very end: a start that fails while the report runs still
    // leads the report.
    std::function<QString()> lastError;
    // What the manager does with our definition of the job, as the service's
    // state last said.
    bool masked = false;
    QString overriddenBy;
    // The manager that runs the server: asked to describe the job, and to
    // load it once when it is not running.
    service::ServiceManagerPointer manager;
    platform::DiagnosticTools tools;
};

// The inputs as the controller sees them now. `lastError` holds the
// controller weakly.
[[nodiscard]] ReportInputs reportInputs(const service::ServiceController& controller, platform::DiagnosticTools tools);

inline constexpr int kTailLines = 200;
inline constexpr int kJournalLines = 150;

// Split at every line feed, keep the last `count` elements, join again.
[[nodiscard]] QString lastLines(const QString& text, int count = kTailLines);
// The same, read from the end of a file so that a huge log costs only its
// tail; nullopt when the file is missing or unreadable.
[[nodiscard]] std::optional<QString> fileTail(const QString& path, int count = kTailLines);
[[nodiscard]] QString section(const QString& title, const QString& body);

// One plain-text report of everything that explains why the service does not
// start or cannot be reached. Never fails: every failure becomes text. When
// the service is not running it asks the service manager to load it once.
// `inputs.manager` must be set.
// `runner` must outlive the task.
[[nodiscard]] QCoro::Task<QString> diagnosticsReport(ReportInputs inputs, platform::ProcessRunner& runner);

// Whether the folders the server writes to can be written.
[[nodiscard]] QString diskAccessReport(const ReportInputs& inputs);
// Whether devices on the network can reach the port.
[[nodiscard]] QCoro::Task<QString> firewallReport(const ReportInputs& inputs, platform::ProcessRunner& runner);

} // namespace vandril::diagnostics
