#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vandril::diagnostics {

// One ZIP to write: `topFolder`, then each of `names` from `staging` inside
// it. Messages name `shownAs`, the file the user chose, not the temporary
// `target` beside it.
struct ZipFolderJob {
    QString staging;
    QString topFolder;
    QStringList names;
    QString target;
    QString shownAs;
};

// Writes the ZIP; the message an alert shows when it could not. Two
// implementations, picked at link time: libzip in this process (tests,
// benchmarks), or, for the tray application, the same code in a plug-in
// loaded on first use, so that libzip and its crypto library are not mapped
// for the hours nobody archives anything.
[[nodiscard]] std::optional<QString> zipFolder(const ZipFolderJob& job);

} // namespace vandril::diagnostics

// The plug-in's one entry point (C linkage, so that it is found by name).
// Returns true when written; otherwise `*error` says why.
extern "C" bool vandril_zip_folder(const vandril::diagnostics::ZipFolderJob* job, QString* error);
