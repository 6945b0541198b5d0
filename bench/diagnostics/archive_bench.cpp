// Archiving the logs: time, peak memory and the ZIP's size for logs of a
// given total size (default 200 MB: server.log, its rotated copy and stdout).
// Usage: vandril_bench_archive [megabytes]
#include "diagnostics/log_archive.h"
#include "pino_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "process_memory.h"

using namespace vandril;

namespace {

// Repeats `chunk` until `bytes` bytes are written and cuts the last copy short, so the size is met
// exactly and the file may end in the middle of a line. `chunk` must not be empty, or `written`
// would never advance.
bool fill(const QString& path, qint64 bytes, const QByteArray& chunk)
{
    // Opening a file for writing does not create its parent folders, and the temporary home starts
    // out empty.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 written = 0; written < bytes; written += chunk.size())
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), bytes - written));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the logs are not asked to be
    // empty.
    const qint64 megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir home;
    const service::ServicePaths paths(platform::Folders::forHome(home.path()));
    const QString data = paths.defaultDataFolder;
    {
        // Generated once, written many times: the generator is not what is measured.
        const QByteArray chunk = bench::PinoGenerator().bytes(16 * 1024 * 1024);
        // The total is split 60, 30 and 10 percent: 200 MB gives 120 MB, 60 MB and 20 MB.
        const qint64 total = megabytes * 1024 * 1024;
        if (!fill(service::ServicePaths::serverLog(data), total * 6 / 10, chunk)
            || !fill(service::ServicePaths::rotatedServerLog(data), total * 3 / 10, chunk)
            || !fill(paths.standardOutput, total / 10, chunk))
            return 1;
    }
    // Read after the block above has released its 16 MB chunk. VmHWM, printed at the end, is the
    // peak since the process started, so it covers filling the logs as well.
    const long rssBefore = statusKilobytes("VmRSS");
    const QString zip = home.path() + QStringLiteral("/logs.zip");
    QElapsedTimer clock;
    clock.start();
    const auto error = diagnostics::writeLogArchive(
        {zip, diagnostics::archivableLogFiles(paths, data), QStringLiteral("=== Disk access ===\nok"), home.path()});
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (error) {
        std::fprintf(stderr, "archive failed: %s\n", qPrintable(error->message));
        return 1;
    }
    std::printf("archived %lld MB of logs in %.2f s; ZIP %.1f MB\n", static_cast<long long>(megabytes), seconds,
                double(QFileInfo(zip).size()) / 1048576.0);
    std::printf("memory: RSS %.1f MB before, peak %.1f MB (VmHWM)\n", rssBefore / 1024.0, statusKilobytes("VmHWM") / 1024.0);
    return 0;
}
