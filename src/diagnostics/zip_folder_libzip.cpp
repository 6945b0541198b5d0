/*
 * Writes the job's folder and files into a new ZIP with libzip. Entries are only registered at
 * first; zip_close() reads the files and writes the archive, so the staged files must stay in
 * place until then. Once the archive is open, each failure goes through one lambda that words the
 * message and discards the archive.
 */
#include "diagnostics/zip_folder.h"

#include <QCoreApplication>
#include <QFile>

#include <zip.h>

namespace vandril::diagnostics {

namespace {

QString zipErrorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

} // namespace

std::optional<QString> zipFolder(const ZipFolderJob& job)
{
    int code = 0;
    // ZIP_EXCL refuses a target that already exists, so entries are not added to an older archive.
    zip_t* archive = zip_open(QFile::encodeName(job.target).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        return QCoreApplication::translate("LogArchive", "Couldn't create %1: %2").arg(job.shownAs, text);
    }
    const auto fail = [&](const QString& what) {
        // The text is taken first, because zip_discard() frees the archive together with its
        // error.
        const QString message = QStringLiteral("%1: %2").arg(what, zipErrorText(zip_get_error(archive)));
        zip_discard(archive);
        return message;
    };
    if (zip_dir_add(archive, QFile::encodeName(job.topFolder).constData(), ZIP_FL_ENC_UTF_8) < 0)
        return fail(QCoreApplication::translate("LogArchive", "Couldn't add the folder"));
    for (const QString& name : job.names) {
        const QByteArray path = QFile::encodeName(job.staging + QLatin1Char('/') + name);
        // Read when the archive is closed, in slices: never whole in memory.
        zip_source_t* source = zip_source_file(archive, path.constData(), 0, -1);
        if (!source)
            return fail(QCoreApplication::translate("LogArchive", "Couldn't read %1").arg(name));
        const QByteArray entry = (job.topFolder + QLatin1Char('/') + name).toUtf8();
        if (zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // libzip takes over the source only when adding succeeds; after a failure it is still
            // ours to free.
            zip_source_free(source);
            return fail(QCoreApplication::translate("LogArchive", "Couldn't add %1").arg(name));
        }
    }
    // A failed close leaves the archive open, so its error can still be read and the archive
    // discarded.
    if (zip_close(archive) < 0)
        return fail(QCoreApplication::translate("LogArchive", "Couldn't write %1").arg(job.shownAs));
    return std::nullopt;
}

} // namespace vandril::diagnostics
