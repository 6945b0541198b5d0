/*
 * Turns a property list on disk into a JobDefinition, or into a LoadFailure that says why it could
 * not. Loading opens the file once, judges that descriptor's owner, type and mode, and only then
 * reads it; the bytes go through the property list reader and then the job check. System errors
 * keep their errno, bad contents become EINVAL, and refusals become EPERM with the distrusted flag
 * set.
 */
#include "supervisor/job_definition.h"

#include "platform/files.h"
#include "platform/property_list.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandril::launchctl {

Result<JobDefinition> parseJobDefinition(const QVariant& plist, const QString& plistPath)
{
    auto parsed = platform::parseLaunchJob(plist);
    if (!parsed)
        return parsed.error();
    JobDefinition job{std::move(parsed).value(), plistPath};
    return job;
}

std::optional<QString> distrustOf(const JobFileFacts& facts, uid_t caller)
{
    // Tested first because a link arrives with isRegular still false and would otherwise be
    // reported as a file of the wrong type.
    if (facts.isLink)
        return QStringLiteral("refusing a LaunchAgent that is a symbolic link");
    if (!facts.isRegular)
        return QStringLiteral("refusing a LaunchAgent that is not a regular file");
    if (facts.owner != caller)
        return QStringLiteral("refusing a LaunchAgent owned by another user (uid %1)").arg(facts.owner);
    // Either write bit is enough to refuse: 0664 & 0022 leaves 0020 and is refused, 0644 leaves 0
    // and passes. The message pads the octal digits to four, so 0664 shows as 0664 and not 664.
    if ((facts.mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("refusing a LaunchAgent that is writable by other users (mode %1)")
            .arg(QString::number(facts.mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    }
    return std::nullopt;
}

namespace {

LoadFailure systemFailure(int code)
{
    return LoadFailure{code, QString::fromLocal8Bit(std::strerror(code))};
}

LoadFailure distrusted(const QString& why)
{
    return LoadFailure{EPERM, why, true};
}

} // namespace

std::variant<JobDefinition, LoadFailure> loadJobDefinition(const QString& path, uid_t caller)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link is refused, not followed into someone else's file.
    // O_NONBLOCK: a FIFO is opened without waiting for a writer, then refused.
    const platform::files::FileDescriptor fd(
        ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        // Saved before lstat, which can overwrite errno.
        const int code = errno;
        struct stat link {};
        // ELOOP also comes from too many links in the folders leading to the file, so lstat
        // confirms that the last component itself is the link. With isLink set distrustOf always
        // returns a text, which makes the dereference valid.
        if (code == ELOOP && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return distrusted(*distrustOf(JobFileFacts{.isLink = true}, caller));
        return systemFailure(code);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return systemFailure(errno);
    const JobFileFacts facts{.isRegular = S_ISREG(info.st_mode), .owner = info.st_uid, .mode = info.st_mode & 07777u};
    if (const auto why = distrustOf(facts, caller))
        return distrusted(*why);

    int code = 0;
    const auto bytes = platform::files::readDescriptor(fd.get(), path, info.st_size,
                                                      platform::files::kMaxStructuredFileBytes, &code);
    if (!bytes) {
        // A file over the size limit is reported as invalid contents, not as an unreadable file.
        if (code == EFBIG)
            return LoadFailure{EINVAL, QStringLiteral("larger than %1 bytes").arg(platform::files::kMaxStructuredFileBytes)};
        return systemFailure(code);
    }
    return readJobDefinition(bytes.value(), path);
}

std::variant<JobDefinition, LoadFailure> readJobDefinition(const QByteArray& bytes, const QString& plistPath)
{
    const auto plist = platform::readPropertyList(bytes);
    if (!plist)
        return LoadFailure{EINVAL, plist.error().message};
    auto job = parseJobDefinition(plist.value(), plistPath);
    if (!job)
        return LoadFailure{EINVAL, job.error().message};
    return std::move(job).value();
}

} // namespace vandril::launchctl
