#pragma once

#include "platform/decimal_integer.h"
#include "platform/launch_job.h"
#include "platform/result.h"
#include "service/service_paths.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

// The LaunchAgent property list: how it is built, merged with what is on
// disk, and read back. Readers never fail; each has its default.
namespace vandril::service {

// The keys of the LaunchAgent dictionary and of its environment.
namespace LaunchAgentKeys {
inline constexpr QLatin1StringView label{"Label"};
inline constexpr QLatin1StringView program{"Program"};
inline constexpr QLatin1StringView programArguments{"ProgramArguments"};
inline constexpr QLatin1StringView workingDirectory{"WorkingDirectory"};
inline constexpr QLatin1StringView environmentVariables{"EnvironmentVariables"};
inline constexpr QLatin1StringView runAtLoad{"RunAtLoad"};
inline constexpr QLatin1StringView keepAlive{"KeepAlive"};
inline constexpr QLatin1StringView standardOutPath{"StandardOutPath"};
inline constexpr QLatin1StringView standardErrorPath{"StandardErrorPath"};
inline constexpr QLatin1StringView abandonProcessGroup{"AbandonProcessGroup"};
inline constexpr QLatin1StringView port{"PORT"};
inline constexpr QLatin1StringView dataDirectory{"DATA_DIR"};
inline constexpr QLatin1StringView nodeEnvironment{"NODE_ENV"};
} // namespace LaunchAgentKeys

// Pure: the dictionary to write, from the current file's dictionary (if any).
// Keys the application does not own survive, unless the service manager
// would refuse them (a Program would even run instead of `programPath`);
// RunAtLoad and KeepAlive keep an existing value the manager reads; the
// environment keeps its strings and whole numbers (as decimal text). The
// names of variables that cannot be text or cannot be named go to `dropped`.
[[nodiscard]] QVariantMap makeLaunchAgentDictionary(const std::optional<QVariantMap>& existing, const QString& label,
                                                    const QString& programPath, const QString& defaultDataFolder,
                                                    const QString& logsFolder, QStringList* dropped = nullptr);

// The LaunchAgent as the application reads it: what it says, each reading
// with its default, and whether the service manager would run it.
struct LaunchAgent {
    // As read; the merge that rewrites the file starts from it.
    QVariantMap dictionary;
    // ProgramArguments when it is an array of strings.
    std::optional<QStringList> programArguments;
    // EnvironmentVariables/PORT as a decimal integer from 1 to 65535, else 8080.
    qint64 port = kDefaultPort;
    // EnvironmentVariables/DATA_DIR as text (empty included).
    std::optional<QString> dataDirectory;
    // RunAtLoad when it is a boolean, else true.
    bool runAtLoad = true;
    // The environment as the server sees it: strings, and whole numbers in decimal.
    QMap<QString, QString> environment;
    // KeepAlive as the service manager reads it; on demand when it would refuse the file.
    platform::KeepAlivePolicy keepAlive;
    // Why the service manager would refuse the file; empty when it would run it.
    QString refusal;

    // Whether the service manager can run it and it names the program the
    // application runs as its first argument.
    [[nodiscard]] bool isUsable() const { return refusal.isEmpty() && programArguments && !programArguments->isEmpty(); }
    friend bool operator==(const LaunchAgent&, const LaunchAgent&) = default;
};

// Pure: the readings of a LaunchAgent dictionary.
[[nodiscard]] LaunchAgent launchAgentOf(const QVariantMap& dictionary);
// Pure: the LaunchAgent in `bytes` (XML or binary), or nullopt when they are
// not a property list or not a dictionary.
[[nodiscard]] std::optional<LaunchAgent> parseLaunchAgent(const QByteArray& bytes);
// The LaunchAgent at `path`, or nullopt when the file is missing, not a
// regular file, too large or unreadable, or its contents do not parse.
[[nodiscard]] std::optional<LaunchAgent> readLaunchAgent(const QString& path);
// The dictionary alone, for callers that rewrite or render it.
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

// The LaunchAgent read once and kept: read again when the file is known to
// have changed, not each time someone asks.
class KeptLaunchAgent {
public:
    explicit KeptLaunchAgent(QString launchAgentFile) : m_path(std::move(launchAgentFile)) {}

    void reload();
    [[nodiscard]] const std::optional<LaunchAgent>& value() const { return m_value; }
    // How many times the file was read, for those who count the cost.
    [[nodiscard]] int reads() const { return m_reads; }

private:
    QString m_path;
    std::optional<LaunchAgent> m_value;
    int m_reads = 0;
};

// ProgramArguments when it is an array of strings, else nullopt.
[[nodiscard]] std::optional<QStringList> launchAgentProgramArguments(const QString& launchAgentFile);
// The same, of a dictionary already read.
[[nodiscard]] std::optional<QStringList> programArgumentsOf(const std::optional<QVariantMap>& dictionary);

// The first executable among the built-in server candidates: the bundle's
// Contents/Helpers folder first, then the system-wide folder.
[[nodiscard]] std::optional<QString> builtInServerExecutable(const QString& bundlePath, const QString& systemServerFolder);

// The integral `buildNumber` of the package.json beside `programPath`.
[[nodiscard]] std::optional<qint64> serverBuildNumber(const QString& programPath);

} // namespace vandril::service
