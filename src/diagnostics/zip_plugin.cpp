/*
 * Exposes zipFolder through a C entry point that reports success as a bool.
 */
#include "diagnostics/zip_folder.h"

extern "C" Q_DECL_EXPORT bool vandril_zip_folder(const vandril::diagnostics::ZipFolderJob* job, QString* error)
{
    std::optional<QString> failed = vandril::diagnostics::zipFolder(*job);
    if (failed)
        *error = std::move(*failed);
    // Moving the text out leaves the optional engaged, so this still reports the failure.
    return !failed;
}
