#include "service/launch_agent.h"

#include "platform/files.h"
#include "platform/property_list.h"
#include "service/service_paths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace vandril::service {

namespace files = platform::files;

namespace {

const QString kLabelKey = QStringLiteral("Label");
const QString kProgramArgumentsKey = QStringLiteral("ProgramArguments");
const QString kWorkingDirectoryKey = QStringLiteral("WorkingDirectory");
const QString kEnvironmentKey = QStringLiteral("EnvironmentVariables");
const QString kRunAtLoadKey = QStringLiteral("RunAtLoad");
const QString kKeepAliveKey = QStringLiteral("KeepAlive");
const QString kStandardOutKey = QStringLiteral("StandardOutPath");
const QString kStandardErrorKey = QStringLiteral("StandardErrorPath");
const QString kPortKey = QStringLiteral("PORT");
const QString kDataDirKey = QStringLiteral("DATA_DIR");
const QString kNodeEnvKey = QStringLiteral("NODE_ENV");

// The environment only survives a rewrite when every value is a string.
QVariantMap stringEnvironment(const QVariantMap& dictionary)
{
    const QVariant env = dictionary.value(kEnvironmentKey);
    if (env.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = env.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
    }
    return map;
}

std::optional<QString> environmentString(const QString& launchAgentFile, const QString& key)
{
    const auto dictionary = readLaunchAgentDictionary(launchAgentFile);
    if (!dictionary)
        return std::nullopt;
    const QVariant env = dictionary->value(kEnvironmentKey);
    if (env.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant value = env.toMap().value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

QVariantMap makeLaunchAgentDictionary(const std::optional<QVariantMap>& existing, const QString& label,
                                      const QString& programPath, const QString& defaultDataFolder,
                                      const QString& logsFolder)
{
    QVariantMap dictionary = existing.value_or(QVariantMap{});
    QVariantMap environment = stringEnvironment(dictionary);

    const QString dataFolder = environment.contains(kDataDirKey) ? environment.value(kDataDirKey).toString()
                                                                 : defaultDataFolder;
    environment.insert(kNodeEnvKey, QStringLiteral("production"));
    if (!environment.contains(kPortKey))
        environment.insert(kPortKey, QString(kDefaultPortText));
    environment.insert(kDataDirKey, dataFolder);

    dictionary.insert(kLabelKey, label);
    dictionary.insert(kProgramArgumentsKey, QVariantList{programPath});
    dictionary.insert(kWorkingDirectoryKey, dataFolder);
    dictionary.insert(kEnvironmentKey, environment);
    if (!dictionary.contains(kRunAtLoadKey))
        dictionary.insert(kRunAtLoadKey, true);
    if (!dictionary.contains(kKeepAliveKey))
        dictionary.insert(kKeepAliveKey, QVariantMap{{QStringLiteral("Crashed"), true}});
    dictionary.insert(kStandardOutKey, QString(logsFolder + QLatin1String("/stdout.log")));
    dictionary.insert(kStandardErrorKey, QString(logsFolder + QLatin1String("/stderr.log")));
    return dictionary;
}

std::optional<QVariantMap> readLaunchAgentDictionary(const QString& path)
{
    const auto bytes = files::readRegularFile(path, files::kMaxStructuredFileBytes);
    if (!bytes)
        return std::nullopt;
    const auto parsed = platform::readPropertyList(bytes.value());
    if (!parsed || parsed.value().typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return parsed.value().toMap();
}

Result<void> writeLaunchAgent(const ServicePaths& paths, const QString& programPath)
{
    if (auto made = files::createDirectories(paths.logsFolder); !made)
        return made.error();

    const QVariantMap dictionary = makeLaunchAgentDictionary(readLaunchAgentDictionary(paths.launchAgentFile),
                                                             QString(kServiceLabel), programPath,
                                                             paths.defaultDataFolder, paths.logsFolder);

    const QVariant workingDirectory = dictionary.value(kWorkingDirectoryKey);
    if (workingDirectory.typeId() == QMetaType::QString) {
        if (auto made = files::createDirectories(workingDirectory.toString()); !made)
            return made.error();
    }

    const auto xml = platform::writeXmlPropertyList(dictionary);
    if (!xml)
        return xml.error();
    if (auto made = files::createDirectories(paths.launchAgentsFolder); !made)
        return made.error();
    return files::writeFile(paths.launchAgentFile, xml.value());
}

qint64 launchAgentPort(const QString& launchAgentFile)
{
    const auto text = environmentString(launchAgentFile, kPortKey);
    if (!text)
        return kDefaultPort;
    return parseDecimalInteger(*text).value_or(kDefaultPort);
}

std::optional<QString> launchAgentDataDirectory(const QString& launchAgentFile)
{
    return environmentString(launchAgentFile, kDataDirKey);
}

bool readRunAtLoad(const QString& launchAgentFile)
{
    const auto dictionary = readLaunchAgentDictionary(launchAgentFile);
    if (!dictionary)
        return true;
    const QVariant value = dictionary->value(kRunAtLoadKey);
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

std::optional<QStringList> launchAgentProgramArguments(const QString& launchAgentFile)
{
    const auto dictionary = readLaunchAgentDictionary(launchAgentFile);
    if (!dictionary)
        return std::nullopt;
    const QVariant value = dictionary->value(kProgramArgumentsKey);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList arguments;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        arguments.append(item.toString());
    }
    return arguments;
}

std::optional<QString> builtInServerExecutable(const QString& bundlePath, const QString& systemServerFolder)
{
    const QStringList folders{bundlePath + QLatin1String("/Contents/Helpers"), systemServerFolder};
    const QStringList names = builtInServerNames();
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            const QString candidate = folder + QLatin1Char('/') + name;
            if (files::isExecutableFile(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

std::optional<qint64> serverBuildNumber(const QString& programPath)
{
    const QString buildFile = QFileInfo(programPath).path() + QLatin1Char('/') + kBuildFileName;
    const auto bytes = files::readFile(buildFile);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(QLatin1String("buildNumber"));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Whole numbers only; 2^63 itself does not fit.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return std::nullopt;
    // Integers beyond double precision come through QJsonValue exactly.
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    return static_cast<qint64>(number);
}

} // namespace vandril::service
