#pragma once

#include "platform/decimal_integer.h"
#include "platform/result.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

// The LaunchAgent property list: how it is built, merged with what is on
// disk, and read back. Readers never fail; each has its default.
namespace vandril::service {

struct ServicePaths;

// The keys of the LaunchAgent dictionary and of its environment.
namespace LaunchAgentKeys {
inline constexpr QLatin1StringView label{"Label"};
inline constexpr QLatin1StringView programArguments{"ProgramArguments"};
inline constexpr QLatin1StringView workingDirectory{"WorkingDirectory"};
inline constexpr QLatin1StringView environmentVariables{"EnvironmentVariables"};
inline constexpr QLatin1StringView runAtLoad{"RunAtLoad"};
inline constexpr QLatin1StringView keepAlive{"KeepAlive"};
inline constexpr QLatin1StringView standardOutPath{"StandardOutPath"};
inline constexpr QLatin1StringView standardErrorPath{"StandardErrorPath"};
inline constexpr QLatin1StringView port{"PORT"};
inline constexpr QLatin1StringView dataDirectory{"DATA_DIR"};
inline constexpr QLatin1StringView nodeEnvironment{"NODE_ENV"};
} // namespace LaunchAgentKeys

// Pure: the dictionary to write, from the current file's dictionary (if any).
// Keys the application does not own survive; RunAtLoad and KeepAlive keep any
// existing value; the environment keeps its strings and whole numbers (as
// decimal text). The names of values that cannot be text go to `dropped`.
[[nodiscard]] QVariantMap makeLaunchAgentDictionary(const std::optional<QVariantMap>& existing, const QString& label,
                                                    const QString& programPath, const QString& defaultDataFolder,
                                                    const QString& logsFolder, QStringList* dropped = nullptr);

// The top-level dictionary of the property list at `path`, or nullopt when
// the file is missing, unreadable, not a property list or not a dictionary.
[[nodiscard]] std::optional<QVariantMap> readLaunchAgentDictionary(const QString& path);

// Writes the LaunchAgent for `programPath`. Each step fails with its error;
// a failure before the final write leaves the previous file untouched.
[[nodiscard]] Result<void> writeLaunchAgent(const ServicePaths& paths, const QString& programPath,
                                           QStringList* dropped = nullptr);

// Edits of an installed LaunchAgent: one key changes, everything else is
// kept. Each fails when the file cannot be read as a dictionary or written.
[[nodiscard]] Result<void> setLaunchAgentRunAtLoad(const QString& launchAgentFile, bool enabled);
[[nodiscard]] Result<void> setLaunchAgentPort(const QString& launchAgentFile, int port);

// Ports here and the server-URL rules read decimals the one strict way.
using platform::parseDecimalInteger;

// Whether the service manager can run it: a property-list dictionary with a
// program to run and, if any, an environment of strings only.
[[nodiscard]] bool isUsableLaunchAgent(const QString& launchAgentFile);

// EnvironmentVariables/PORT parsed as a decimal integer from 1 to 65535,
// else 8080.
[[nodiscard]] qint64 launchAgentPort(const QString& launchAgentFile);
// EnvironmentVariables/DATA_DIR as text (empty included).
[[nodiscard]] std::optional<QString> launchAgentDataDirectory(const QString& launchAgentFile);
// RunAtLoad when it is a boolean, else true.
[[nodiscard]] bool readRunAtLoad(const QString& launchAgentFile);
[[nodiscard]] bool runAtLoadOf(const std::optional<QVariantMap>& dictionary);

// The LaunchAgent's dictionary for readers that ask often (the status poll):
// parsed again only when the file's size or modification time has changed.
class LaunchAgentCache {
public:
    explicit LaunchAgentCache(QString launchAgentFile) : m_path(std::move(launchAgentFile)) {}
    [[nodiscard]] const std::optional<QVariantMap>& dictionary();

private:
    QString m_path;
    std::optional<std::pair<qint64, qint64>> m_stamp; // size, modification time in ms
    std::optional<QVariantMap> m_dictionary;
};
// ProgramArguments when it is an array of strings, else nullopt.
[[nodiscard]] std::optional<QStringList> launchAgentProgramArguments(const QString& launchAgentFile);
// The same, of a LaunchAgent already read.
[[nodiscard]] std::optional<QStringList> programArgumentsOf(const std::optional<QVariantMap>& dictionary);

// The first executable among the built-in server candidates: the bundle's
// Contents/Helpers folder first, then the system-wide folder.
[[nodiscard]] std::optional<QString> builtInServerExecutable(const QString& bundlePath, const QString& systemServerFolder);

// The integral `buildNumber` of the package.json beside `programPath`.
[[nodiscard]] std::optional<qint64> serverBuildNumber(const QString& programPath);

} // namespace vandril::service
