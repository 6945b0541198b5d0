#include "service/launch_agent.h"

#include "platform/files.h"
#include "platform/property_list.h"
#include "service/service_paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace vandril::service {

namespace files = platform::files;

namespace {

namespace Keys = LaunchAgentKeys;

// An environment value as the text the server will see: strings as they
// are, whole numbers in decimal; nullopt for anything else.
std::optional<QString> environmentText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    default:
        return std::nullopt;
    }
}

// The environment as text; what cannot be text is left out and named in
// `dropped`.
QVariantMap textEnvironment(const QVariantMap& dictionary, QStringList* dropped)
{
    const QVariant env = dictionary.value(Keys::environmentVariables);
    if (env.typeId() != QMetaType::QVariantMap) {
        if (dropped && env.isValid())
            dropped->append(Keys::environmentVariables);
        return {};
    }
    QVariantMap text;
    const QVariantMap map = env.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (const auto value = environmentText(it.value()))
            text.insert(it.key(), *value);
        else if (dropped)
            dropped->append(it.key());
    }
    return text;
}

std::optional<QString> environmentString(const QString& launchAgentFile, const QString& key)
{
    const auto dictionary = readLaunchAgentDictionary(launchAgentFile);
    if (!dictionary)
        return std::nullopt;
    const QVariant env = dictionary->value(Keys::environmentVariables);
    if (env.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return environmentText(env.toMap().value(key));
}

// Reads the dictionary, lets `edit` change it and writes it back.
template <typename Edit>
Result<void> editLaunchAgent(const QString& launchAgentFile, Edit edit)
{
    auto dictionary = readLaunchAgentDictionary(launchAgentFile);
    if (!dictionary)
        return Error{QStringLiteral("The LaunchAgent %1 could not be read.").arg(launchAgentFile)};
    edit(*dictionary);
    const auto xml = platform::writeXmlPropertyList(*dictionary);
    if (!xml)
        return xml.error();
    return files::writeFile(launchAgentFile, xml.value(), files::kSharedFileMode);
}

} // namespace

QVariantMap makeLaunchAgentDictionary(const std::optional<QVariantMap>& existing, const QString& label,
                                      const QString& programPath, const QString& defaultDataFolder,
                                      const QString& logsFolder, QStringList* dropped)
{
    QVariantMap dictionary = existing.value_or(QVariantMap{});
    QVariantMap environment = textEnvironment(dictionary, dropped);

    const QString dataFolder = environment.contains(Keys::dataDirectory) ? environment.value(Keys::dataDirectory).toString()
                                                                 : defaultDataFolder;
    environment.insert(Keys::nodeEnvironment, QStringLiteral("production"));
    if (!environment.contains(Keys::port))
        environment.insert(Keys::port, QString(kDefaultPortText));
    environment.insert(Keys::dataDirectory, dataFolder);

    dictionary.insert(Keys::label, label);
    dictionary.insert(Keys::programArguments, QVariantList{programPath});
    dictionary.insert(Keys::workingDirectory, dataFolder);
    dictionary.insert(Keys::environmentVariables, environment);
    if (!dictionary.contains(Keys::runAtLoad))
        dictionary.insert(Keys::runAtLoad, true);
    if (!dictionary.contains(Keys::keepAlive))
        dictionary.insert(Keys::keepAlive, QVariantMap{{QStringLiteral("Crashed"), true}});
    dictionary.insert(Keys::standardOutPath, QString(logsFolder + QLatin1String("/stdout.log")));
    dictionary.insert(Keys::standardErrorPath, QString(logsFolder + QLatin1String("/stderr.log")));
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

Result<void> writeLaunchAgent(const ServicePaths& paths, const QString& programPath, QStringList* dropped)
{
    if (auto made = files::createDirectories(paths.logsFolder, files::kSharedFolderMode); !made)
        return made.error();

    const QVariantMap dictionary = makeLaunchAgentDictionary(readLaunchAgentDictionary(paths.launchAgentFile),
                                                             QString(kServiceLabel), programPath,
                                                             paths.defaultDataFolder, paths.logsFolder, dropped);

    const QVariant workingDirectory = dictionary.value(Keys::workingDirectory);
    if (workingDirectory.typeId() == QMetaType::QString) {
        if (auto made = files::createDirectories(workingDirectory.toString(), files::kSharedFolderMode); !made)
            return made.error();
    }

    const auto xml = platform::writeXmlPropertyList(dictionary);
    if (!xml)
        return xml.error();
    if (auto made = files::createDirectories(paths.launchAgentsFolder, files::kSharedFolderMode); !made)
        return made.error();
    return files::writeFile(paths.launchAgentFile, xml.value(), files::kSharedFileMode);
}

Result<void> setLaunchAgentRunAtLoad(const QString& launchAgentFile, bool enabled)
{
    return editLaunchAgent(launchAgentFile, [&](QVariantMap& dictionary) { dictionary.insert(Keys::runAtLoad, enabled); });
}

Result<void> setLaunchAgentPort(const QString& launchAgentFile, int port)
{
    return editLaunchAgent(launchAgentFile, [&](QVariantMap& dictionary) {
        const QVariant existing = dictionary.value(Keys::environmentVariables);
        QVariantMap environment = existing.typeId() == QMetaType::QVariantMap ? existing.toMap() : QVariantMap{};
        environment.insert(Keys::port, QString::number(port));
        dictionary.insert(Keys::environmentVariables, environment);
    });
}

qint64 launchAgentPort(const QString& launchAgentFile)
{
    const auto text = environmentString(launchAgentFile, Keys::port);
    if (!text)
        return kDefaultPort;
    // A number that no TCP port can have (0, -5, 70000) is as unreadable as
    // text: a URL, a health check or the panel built on it would be broken.
    const std::optional<qint64> port = parseDecimalInteger(*text);
    return port && *port >= 1 && *port <= 65535 ? *port : kDefaultPort;
}

std::optional<QString> launchAgentDataDirectory(const QString& launchAgentFile)
{
    return environmentString(launchAgentFile, Keys::dataDirectory);
}

bool readRunAtLoad(const QString& launchAgentFile)
{
    return runAtLoadOf(readLaunchAgentDictionary(launchAgentFile));
}

const std::optional<QVariantMap>& LaunchAgentCache::dictionary()
{
    const QFileInfo info(m_path);
    const std::optional<std::pair<qint64, qint64>> stamp =
        info.exists() ? std::optional(std::pair(info.size(), info.lastModified().toMSecsSinceEpoch())) : std::nullopt;
    if (!stamp || stamp != m_stamp) {
        m_dictionary = readLaunchAgentDictionary(m_path);
        m_stamp = stamp;
    }
    return m_dictionary;
}

bool runAtLoadOf(const std::optional<QVariantMap>& dictionary)
{
    if (!dictionary)
        return true;
    const QVariant value = dictionary->value(Keys::runAtLoad);
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

std::optional<QStringList> launchAgentProgramArguments(const QString& launchAgentFile)
{
    return programArgumentsOf(readLaunchAgentDictionary(launchAgentFile));
}

std::optional<QStringList> programArgumentsOf(const std::optional<QVariantMap>& dictionary)
{
    if (!dictionary)
        return std::nullopt;
    const QVariant value = dictionary->value(Keys::programArguments);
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

bool isUsableLaunchAgent(const QString& launchAgentFile)
{
    const auto dictionary = readLaunchAgentDictionary(launchAgentFile);
    if (!dictionary)
        return false;
    const auto arguments = programArgumentsOf(dictionary);
    if (!arguments || arguments->isEmpty())
        return false;
    const QVariant env = dictionary->value(Keys::environmentVariables);
    if (!env.isValid())
        return true;
    if (env.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = env.toMap();
    return std::all_of(map.cbegin(), map.cend(),
                       [](const QVariant& value) { return value.typeId() == QMetaType::QString; });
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
    const auto bytes = files::readRegularFile(buildFile, files::kMaxStructuredFileBytes);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value(), &error);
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
