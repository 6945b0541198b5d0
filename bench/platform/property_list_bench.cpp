// Times readPropertyList() on an ordinary LaunchAgent (XML and binary), on
// the largest list it accepts, and on each input that once crashed it; and,
// where that is safe to run, the library's own parser on the same bytes (its
// parse only: turning its tree into values is what used to crash). The
// shared-reference files are left out for the library: 2 GB and 20 s for
// the smaller one.

#include "platform/property_list.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QVariantMap>

#include <plist/plist.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace vandril;

namespace {

// Median of `runs` timings of `work`, in microseconds.
double medianMicros(int runs, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QByteArray ordinaryAgent()
{
    const QVariantMap agent{
        {QStringLiteral("Label"), QStringLiteral("com.vandril.app")},
        {QStringLiteral("ProgramArguments"), QVariantList{QStringLiteral("/opt/vandril/Contents/Helpers/vandril")}},
        {QStringLiteral("WorkingDirectory"), QStringLiteral("/home/u/.local/share/vandril")},
        {QStringLiteral("EnvironmentVariables"),
         QVariantMap{{QStringLiteral("PORT"), QStringLiteral("8080")},
                     {QStringLiteral("DATA_DIR"), QStringLiteral("/home/u/.local/share/vandril")},
                     {QStringLiteral("NODE_ENV"), QStringLiteral("production")}}},
        {QStringLiteral("RunAtLoad"), true},
        {QStringLiteral("KeepAlive"), QVariantMap{{QStringLiteral("Crashed"), true}}},
        {QStringLiteral("StandardOutPath"), QStringLiteral("/home/u/.local/state/vandril/logs/stdout.log")},
        {QStringLiteral("StandardErrorPath"), QStringLiteral("/home/u/.local/state/vandril/logs/stderr.log")},
    };
    return platform::writeXmlPropertyList(agent).value();
}

// An array of as many short strings as fit in the size limit.
QByteArray largestAccepted()
{
    const QByteArray head = "<plist><array>";
    const QByteArray tail = "</array></plist>";
    const QByteArray entry = "<string>0123456789abcdef</string>";
    const qsizetype count = std::min<qsizetype>(
        (platform::files::kMaxStructuredFileBytes - head.size() - tail.size()) / entry.size(), 9'999);
    return head + entry.repeated(count) + tail;
}

QByteArray toBinary(const QByteArray& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    QByteArray out(bin, qsizetype(length));
    plist_to_bin_free(bin);
    plist_free(root);
    return out;
}

void report(const char* name, const QByteArray& bytes, bool libraryToo)
{
    QString outcome;
    const double ours = medianMicros(5, [&] {
        const auto tree = platform::readPropertyList(bytes);
        outcome = tree ? QStringLiteral("read") : tree.error().message;
    });
    std::printf("%-42s %8lld B  ours %10.0f us  %s\n", name, static_cast<long long>(bytes.size()), ours,
                qPrintable(outcome.left(60)));
    if (!libraryToo)
        return;
    const double theirs = medianMicros(3, [&] {
        plist_t root = nullptr;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
        plist_free(root);
    });
    std::printf("%-42s %10s  library parse %10.0f us\n", "", "", theirs);
}

} // namespace

int main()
{
    const QByteArray agent = ordinaryAgent();
    report("ordinary LaunchAgent (XML)", agent, true);
    report("ordinary LaunchAgent (binary)", toBinary(agent), true);
    const QByteArray largest = largestAccepted();
    report("largest accepted (XML, 10k strings)", largest, true);
    report("largest accepted (binary)", toBinary(largest), true);

    const QDir regressions(QStringLiteral(VANDRIL_FUZZ_DIR "/property_list_regressions"));
    for (const QString& name : regressions.entryList(QDir::Files, QDir::Name)) {
        QFile file(regressions.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        report(qPrintable(name), file.readAll(), !name.contains(QLatin1String("dag")));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory of the whole run: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
