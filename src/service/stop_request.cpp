#include "service/stop_request.h"

#include "platform/files.h"

#include <QFileInfo>

namespace vandril::service {

namespace files = platform::files;

namespace {

constexpr unsigned kPrivateFileMode = 0600;

} // namespace

void noteStopRequested(const ServicePaths& paths)
{
    if (!files::createDirectories(paths.logsFolder))
        return;
    // A new file each time: its modification time is the request's.
    [[maybe_unused]] auto noted = files::replaceOwnFile(paths.stopRequest, QByteArray(), kPrivateFileMode);
}

void clearStopRequest(const ServicePaths& paths)
{
    if (files::pathKindAt(paths.stopRequest) != files::PathKind::ownRegularFile)
        return;
    [[maybe_unused]] auto removed = files::removeFile(paths.stopRequest);
}

bool stopRequestedSince(const ServicePaths& paths, const QDateTime& since)
{
    // Only a file of our own counts: another user cannot silence the notice.
    if (files::pathKindAt(paths.stopRequest) != files::PathKind::ownRegularFile)
        return false;
    return QFileInfo(paths.stopRequest).lastModified() >= since;
}

} // namespace vandril::service
