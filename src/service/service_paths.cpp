#include "service/service_paths.h"

namespace vandril::service {

QStringList builtInServerNames()
{
    return {QStringLiteral("vandril"), QStringLiteral("vandril-server"), QStringLiteral("server"),
            QStringLiteral("VandrilServer")};
}

ServicePaths::ServicePaths(const QString& home)
    : home(home)
    , launchAgentsFolder(home + QLatin1String("/Library/LaunchAgents"))
    , launchAgentFile(home + QLatin1String("/Library/LaunchAgents/") + kServiceLabel + QLatin1String(".plist"))
    , logsFolder(home + QLatin1String("/Library/Logs/Vandril"))
    , standardOutput(logsFolder + QLatin1String("/stdout.log"))
    , standardError(logsFolder + QLatin1String("/stderr.log"))
    , defaultDataFolder(home + QLatin1String("/Library/Application Support/Vandril"))
    , serviceLog(logsFolder + QLatin1String("/service.log"))
    , labelLogInLogsFolder(logsFolder + QLatin1Char('/') + kServiceLabel + QLatin1String(".log"))
    , labelLogInUserLogs(home + QLatin1String("/Library/Logs/") + kServiceLabel + QLatin1String(".log"))
    , temporaryStandardOutput(QLatin1String("/tmp/") + kServiceLabel + QLatin1String(".out"))
    , temporaryStandardError(QLatin1String("/tmp/") + kServiceLabel + QLatin1String(".err"))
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

QString ServicePaths::restartMarker(const QString& dataFolder)
{
    return dataFolder + QLatin1String("/updates/service-restart-pending");
}

QString ServicePaths::updateRequest(const QString& dataFolder)
{
    return dataFolder + QLatin1String("/updates/apply.json");
}

} // namespace vandril::service
