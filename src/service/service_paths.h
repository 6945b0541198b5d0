#pragma once

#include "platform/folders.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

// Every identifier and path the application shares, built in one place.
namespace vandril::service {

inline constexpr QLatin1StringView kServiceLabel{"com.vandril.app"};
inline constexpr int kDefaultPort = 8080;
inline constexpr QLatin1StringView kDefaultPortText{"8080"};
inline constexpr QLatin1StringView kDefaultServerURL{"http://127.0.0.1:8080"};
inline constexpr QLatin1StringView kBuildFileName{"package.json"};

// The names a built-in server executable may have, in lookup order.
[[nodiscard]] QStringList builtInServerNames();

namespace PreferenceKeys {
inline constexpr QLatin1StringView serviceRemovedByUser{"vandril.serviceRemovedByUser"}; // bool
inline constexpr QLatin1StringView serviceBuild{"vandril.serviceBuild"};                 // string
} // namespace PreferenceKeys

// The application's files, named inside the platform's folders.
struct ServicePaths {
    explicit ServicePaths(const platform::Folders& folders);

    QString home;
    QString launchAgentsFolder;
    QString launchAgentFile;      // launch agents/com.vandril.app.plist
    QString logsFolder;
    QString standardOutput;       // logs folder/stdout.log
    QString standardError;        // logs folder/stderr.log
    QString defaultDataFolder;
    QString serviceLog;           // logs folder/service.log (older name)
    QString labelLogInLogsFolder; // logs folder/com.vandril.app.log
    QString labelLogInUserLogs;   // user's logs/com.vandril.app.log
    QString temporaryStandardOutput;
    QString temporaryStandardError;
    // Left by a stop someone asked for, until the next start.
    QString stopRequest; // logs folder/stop-requested
    // The desktop entry through which our supervisor loads the LaunchAgents
    // at login; empty where the platform has no autostart folder.
    QString supervisorLoginEntry;
    // Where a server installed for every user is looked for, and the path
    // of that install the launch reconciliation treats specially.
    QString systemServerFolder;
    QString systemWideServer;

    // Paths under a data folder, which may change while the application runs.
    [[nodiscard]] static QString serverLog(const QString& dataFolder);
    [[nodiscard]] static QString rotatedServerLog(const QString& dataFolder);
    [[nodiscard]] static QString restartMarker(const QString& dataFolder);
    [[nodiscard]] static QString updateRequest(const QString& dataFolder);
};

} // namespace vandril::service
