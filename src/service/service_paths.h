#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

// Every identifier and path the application shares, built in one place.
namespace vandril::service {

inline constexpr QLatin1StringView kServiceLabel{"com.vandril.app"};
inline constexpr int kDefaultPort = 8080;
inline constexpr QLatin1StringView kDefaultPortText{"8080"};
inline constexpr QLatin1StringView kDefaultServerURL{"http://localhost:8080"};
inline constexpr QLatin1StringView kSystemServerFolder{"/Library/Vandril"};
inline constexpr QLatin1StringView kSystemWideServer{"/Library/Vandril/vandril"};
inline constexpr QLatin1StringView kBuildFileName{"package.json"};

// The names a built-in server executable may have, in lookup order.
[[nodiscard]] QStringList builtInServerNames();

namespace PreferenceKeys {
inline constexpr QLatin1StringView serverURL{"vandril.serverURL"};                       // string
inline constexpr QLatin1StringView openWindowAtLaunch{"vandril.openWindowAtLaunch"};     // bool
inline constexpr QLatin1StringView firstRunCompleted{"vandril.firstRunCompleted"};       // bool
inline constexpr QLatin1StringView serviceRemovedByUser{"vandril.serviceRemovedByUser"}; // bool
inline constexpr QLatin1StringView serviceBuild{"vandril.serviceBuild"};                 // string
} // namespace PreferenceKeys

struct ServicePaths {
    explicit ServicePaths(const QString& home);

    QString home;
    QString launchAgentsFolder;   // Home/Library/LaunchAgents
    QString launchAgentFile;      // .../com.vandril.app.plist
    QString logsFolder;           // Home/Library/Logs/Vandril
    QString standardOutput;       // logs folder/stdout.log
    QString standardError;        // logs folder/stderr.log
    QString defaultDataFolder;    // Home/Library/Application Support/Vandril
    QString serviceLog;           // logs folder/service.log (older name)
    QString labelLogInLogsFolder; // logs folder/com.vandril.app.log
    QString labelLogInUserLogs;   // Home/Library/Logs/com.vandril.app.log
    QString temporaryStandardOutput;
    QString temporaryStandardError;

    // Paths under a data folder, which may change while the application runs.
    [[nodiscard]] static QString serverLog(const QString& dataFolder);
    [[nodiscard]] static QString rotatedServerLog(const QString& dataFolder);
    [[nodiscard]] static QString restartMarker(const QString& dataFolder);
    [[nodiscard]] static QString updateRequest(const QString& dataFolder);
};

} // namespace vandril::service
