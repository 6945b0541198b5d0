#include "diagnostics/archive_with_report.h"

#include "diagnostics/log_archive.h"

namespace vandril::diagnostics {

QCoro::Task<std::optional<QString>> archiveLogsWithReport(ReportInputs inputs, platform::ProcessRunner& runner,
                                                         QString destination)
{
    const QStringList files = archivableLogFiles(inputs.paths, inputs.dataFolder);
    const QString report = co_await diagnosticsReport(inputs, runner);
    // Built before the co_await: GCC 12 destroys a braced temporary argument
    // of a co_await expression twice, freeing the report's text twice.
    ArchiveRequest request{destination, files, report, {}};
    const std::optional<LogArchiveError> error = co_await archiveLogs(std::move(request));
    if (error)
        co_return error->message;
    co_return std::nullopt;
}

} // namespace vandril::diagnostics
