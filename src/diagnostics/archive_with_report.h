#pragma once

#include "diagnostics/diagnostics_report.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vandril::diagnostics {

// The log window's archive: the six logs and a fresh diagnostics report into
// the ZIP at `destination`. The error's text, or nullopt on success. Takes
// everything by value, so it may outlive the window that asked; `runner`
// must live as long as the application.
[[nodiscard]] QCoro::Task<std::optional<QString>> archiveLogsWithReport(ReportInputs inputs,
                                                                       platform::ProcessRunner& runner,
                                                                       QString destination);

} // namespace vandril::diagnostics
