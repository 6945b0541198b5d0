// Writes the LaunchAgent the way the application does, for a reader that is
// not ours to check: the folders come from the XDG variables, the program from
// the command line, and everything else from the LaunchAgent already there.
// Usage: launch_agent_writer PROGRAM [PORT [RUN_AT_LOAD(0|1)]]
#include "platform/folders.h"
#include "service/launch_agent.h"
#include "service/service_paths.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdio>

using namespace vandril;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "launch_agent_writer: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() > 3)
        return fail(QStringLiteral("usage: launch_agent_writer PROGRAM [PORT [RUN_AT_LOAD]]"));
    const service::ServicePaths paths(platform::Folders::xdg(QProcessEnvironment::systemEnvironment()));
    if (auto written = service::writeLaunchAgent(paths, arguments.at(0)); !written)
        return fail(written.error().message);
    if (arguments.size() > 1) {
        bool ok = false;
        const int port = arguments.at(1).toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("not a port: ") + arguments.at(1));
        if (auto edited = service::setLaunchAgentPort(paths.launchAgentFile, port); !edited)
            return fail(edited.error().message);
    }
    if (arguments.size() > 2) {
        if (auto edited = service::setLaunchAgentRunAtLoad(paths.launchAgentFile, arguments.at(2) == QLatin1String("1"));
            !edited)
            return fail(edited.error().message);
    }
    std::printf("%s\n", qPrintable(paths.launchAgentFile));
    return 0;
}
