#include "service/service_paths.h"

namespace vandril::service {

QStringList builtInServerNames()
{
    return {QStringLiteral("vandril"), QStringLiteral("vandril-server"), QStringLiteral("server"),
            QStringLiteral("VandrilServer")};
}

ServicePaths::ServicePaths(const platform::Folders& folders)
    : home(folders.home)
    , launchAgentsFolder(folders.launchAgents)
    , launchAgentFile(folders.launchAgents + QLatin1Char('/') + kServiceLabel + QLatin1String(".plist"))
    , logsFolder(folders.logs)
    , standardOutput(logsFolder + QLatin1String("/stdout.log"))
    , standardError(logsFolder + QLatin1String("/stderr.log"))
    , defaultDataFolder(folders.defaultData)
    , serviceLog(logsFolder + QLatin1String("/service.log"))
    , labelLogInLogsFolder(logsFolder + QLatin1Char('/') + kServiceLabel + QLatin1String(".log"))
    , labelLogInUserLogs(folders.userLogs + QLatin1Char('/') + kServiceLabel + QLatin1String(".log"))
    , temporaryStandardOutput(folders.temporary + QLatin1Char('/') + kServiceLabel + QLatin1String(".out"))
    , temporaryStandardError(folders.temporary + QLatin1Char('/') + kServiceLabel + QLatin1String(".err"))
    , stopRequest(logsFolder + QLatin1String("/stop-requested"))
    , supervisorLoginEntry(folders.autostart.isEmpty() ? QString()
                                                       : folders.autostart + QLatin1String("/vandril-launchd.desktop"))
    , systemServerFolder(folders.systemServer)
    , systemWideServer(folders.systemServer + QLatin1String("/vandril"))
{
}

QString ServicePaths::serverLog(const QString& dataFolder)
{
    return dataFolder + QLatin1String("/logs/server.log");
}

QString ServicePaths::rotatedServerLog(const QString& dataFolder)
{
    return dataFolder + QLatin1String("/logs/server.log.old");
}

// A launch looks only at whether this file exists, not at its contents, and then removes it.
QString ServicePaths::restartMarker(const QString& dataFolder)
{
    return dataFolder + QLatin1String("/updates/service-restart-pending");
}

QString ServicePaths::updateRequest(const QString& dataFolder)
{
    return dataFolder + QLatin1String("/updates/apply.json");
}

} // namespace vandril::service
