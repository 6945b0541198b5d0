#include "service/launch_agent.h"

#include "platform/files.h"
#include "platform/property_list.h"
#include "service/service_paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vandril::service {

namespace files = platform::files;

namespace {

namespace Keys = LaunchAgentKeys;

// Checked only where present; a condition with another name has no influence on
// isReadableKeepAlive().
constexpr QLatin1StringView kKeepAliveConditions[] = {QLatin1StringView("Crashed"), QLatin1StringView("SuccessfulExit")};

// An environment value as the text the server will see: strings as they
// are, whole numbers in decimal; nullopt for anything else.
std::optional<QString> environmentText(const QVariant& value)
{
    // The stored type decides, not whether QVariant could convert: a boolean or a double ends as
    // nullopt. Signed and unsigned go separate ways so that values above the signed 64-bit maximum
    // keep their digits.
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
        // A missing environment is no loss and goes unreported; a value that is no dictionary is
        // reported under the key EnvironmentVariables itself.
        if (dropped && env.isValid())
            dropped->append(Keys::environmentVariables);
        return {};
    }
    QVariantMap text;
    const QVariantMap map = env.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // No process can be given a variable without a name or with = in it.
        const bool named = !it.key().isEmpty() && !it.key().contains(QLatin1Char('='));
        // An integer 8080 under PORT becomes the text "8080", while a boolean under DEBUG is left
        // out and "DEBUG" is added to the dropped names.
        if (const auto value = environmentText(it.value()); value && named)
            text.insert(it.key(), *value);
        else if (dropped)
            dropped->append(it.key());
    }
    return text;
}

// KeepAlive as the service manager reads it: a boolean, or a dictionary whose
// conditions are booleans.
bool isReadableKeepAlive(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return true;
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap conditions = value.toMap();
    // An empty dictionary passes, as does one with neither key; a Crashed holding the string "yes"
    // fails.
    return std::none_of(std::begin(kKeepAliveConditions), std::end(kKeepAliveConditions), [&](QLatin1StringView key) {
               return conditions.contains(key) && conditions.value(key).typeId() != QMetaType::Bool;
           });
}

// A port no TCP port can have (0, -5, 70000) is as unreadable as text: a
// URL, a health check or the panel built on it would be broken.
qint64 portOf(const std::optional<QString>& text)
{
    if (!text)
        return kDefaultPort;
    const std::optional<qint64> port = parseDecimalInteger(*text);
    return port && *port >= 1 && *port <= 65535 ? *port : kDefaultPort;
}

// Reads the dictionary, lets `edit` change it and writes it back.
template <typename Edit>
Result<void> editLaunchAgent(const QString& launchAgentFile, Edit edit)
{
    auto dictionary = readLaunchAgentDictionary(launchAgentFile);
    if (!dictionary)
        return Error{
            QCoreApplication::translate("LaunchAgent", "The LaunchAgent %1 could not be read.").arg(launchAgentFile)};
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
    // Converted first, so that a PORT or DATA_DIR stored as a number is already text in the
    // lookups below.
    QVariantMap environment = textEnvironment(dictionary, dropped);

    // An existing DATA_DIR wins, even an empty one. The same value becomes WorkingDirectory below,
    // which keeps the two equal.
    const QString dataFolder = environment.contains(Keys::dataDirectory) ? environment.value(Keys::dataDirectory).toString()
                                                                 : defaultDataFolder;
    // NODE_ENV is overwritten whatever the file said, whereas PORT is filled in only when no text
    // value for it came through.
    environment.insert(Keys::nodeEnvironment, QStringLiteral("production"));
    if (!environment.contains(Keys::port))
        environment.insert(Keys::port, QString(kDefaultPortText));
    environment.insert(Keys::dataDirectory, dataFolder);

    dictionary.insert(Keys::label, label);
    // The list is replaced as a whole, so extra arguments from an earlier file go together with
    // the program they belonged to.
    dictionary.insert(Keys::programArguments, QVariantList{programPath});
    dictionary.insert(Keys::workingDirectory, dataFolder);
    dictionary.insert(Keys::environmentVariables, environment);
    // The user's own choices survive, in the form the service manager reads;
    // in any other form they would make the file as unusable as before.
    if (dictionary.value(Keys::runAtLoad).typeId() != QMetaType::Bool)
        dictionary.insert(Keys::runAtLoad, true);
    // A missing KeepAlive is an invalid QVariant and fails the check too, so a new file gets the
    // restart after a crash.
    if (!isReadableKeepAlive(dictionary.value(Keys::keepAlive)))
        dictionary.insert(Keys::keepAlive, QVariantMap{{QStringLiteral("Crashed"), true}});
    // There is no default to fall back on here: an absent key stays absent, a boolean stays as it
    // is, and a value of another type is taken out.
    if (dictionary.contains(Keys::abandonProcessGroup)
        && dictionary.value(Keys::abandonProcessGroup).typeId() != QMetaType::Bool)
        dictionary.remove(Keys::abandonProcessGroup);
    // The manager would run this instead of the program the application names.
    dictionary.remove(Keys::program);
    dictionary.insert(Keys::standardOutPath, QString(logsFolder + QLatin1String("/stdout.log")));
    dictionary.insert(Keys::standardErrorPath, QString(logsFolder + QLatin1String("/stderr.log")));
    return dictionary;
}

LaunchAgent launchAgentOf(const QVariantMap& dictionary)
{
    // Starts from the defaults of the struct. When the job is refused below, keepAlive keeps its
    // initial value; when it is accepted, refusal stays empty, which is what isUsable() tests.
    LaunchAgent agent;
    agent.dictionary = dictionary;
    agent.programArguments = programArgumentsOf(dictionary);
    const QVariantMap environment = textEnvironment(dictionary, nullptr);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        agent.environment.insert(it.key(), it.value().toString());
    // The port is read from the converted text, so an integer 3000 and a string "3000" in the file
    // give the same port.
    agent.port = portOf(environment.contains(Keys::port) ? std::optional(agent.environment.value(Keys::port))
                                                         : std::nullopt);
    if (environment.contains(Keys::dataDirectory))
        agent.dataDirectory = agent.environment.value(Keys::dataDirectory);
    const QVariant runAtLoad = dictionary.value(Keys::runAtLoad);
    agent.runAtLoad = runAtLoad.typeId() == QMetaType::Bool ? runAtLoad.toBool() : true;
    // The service manager's own rules: what it refuses, the application must
    // not take for a working LaunchAgent.
    if (auto job = platform::parseLaunchJob(dictionary))
        agent.keepAlive = job.value().keepAlive;
    else
        agent.refusal = job.error().message;
    return agent;
}

std::optional<LaunchAgent> parseLaunchAgent(const QByteArray& bytes)
{
    const auto parsed = platform::readPropertyList(bytes);
    // The root of a property list may also be an array or a single value, and toMap() would turn
    // that into an empty dictionary instead of a failure.
    if (!parsed || parsed.value().typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return launchAgentOf(parsed.value().toMap());
}

std::optional<LaunchAgent> readLaunchAgent(const QString& path)
{
    const auto bytes = files::readRegularFile(path, files::kMaxStructuredFileBytes);
    if (!bytes)
        return std::nullopt;
    return parseLaunchAgent(bytes.value());
}

// Gives the values with the types they have in the file, so that a rewrite does not lose what the
// readings of launchAgentOf() would convert or leave out.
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
    // The LaunchAgent names its output files in this folder, so the folder is made before the file
    // that refers to it.
    if (auto made = files::createDirectories(paths.logsFolder, files::kSharedFolderMode); !made)
        return made.error();

    // A missing or unreadable file gives nullopt here, and the merge then builds a fresh
    // dictionary.
    const QVariantMap dictionary = makeLaunchAgentDictionary(readLaunchAgentDictionary(paths.launchAgentFile),
                                                             QString(kServiceLabel), programPath,
                                                             paths.defaultDataFolder, paths.logsFolder, dropped);

    // Taken from the merged dictionary and not from paths.defaultDataFolder, because an existing
    // DATA_DIR may have put it elsewhere.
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
        // Works on the environment as stored, not on textEnvironment(), so the other variables
        // keep their types. One that is missing or no dictionary is replaced by a dictionary
        // holding only PORT.
        const QVariant existing = dictionary.value(Keys::environmentVariables);
        QVariantMap environment = existing.typeId() == QMetaType::QVariantMap ? existing.toMap() : QVariantMap{};
        environment.insert(Keys::port, QString::number(port));
        dictionary.insert(Keys::environmentVariables, environment);
    });
}

void KeptLaunchAgent::reload()
{
    // A failed read clears the kept value instead of leaving the old one, and it is counted like a
    // successful one.
    m_value = readLaunchAgent(m_path);
    ++m_reads;
}

std::optional<QStringList> launchAgentProgramArguments(const QString& launchAgentFile)
{
    // A file that cannot be read gives nullopt, which programArgumentsOf() hands on.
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
    // One item that is no string makes the whole list unreadable, since skipping it would shift
    // the arguments behind it. An empty array gives an empty list, not nullopt, so callers that
    // need a program must test for that, as isUsable() does.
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
    // The folder outranks the name: a later name in the bundle is chosen before the first name in
    // the system-wide folder.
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
    // Works on the text of the path: for "/opt/app/server" the file is looked for in "/opt/app",
    // and a symbolic link is not followed to its target's folder.
    const QString buildFile = QFileInfo(programPath).path() + QLatin1Char('/') + kBuildFileName;
    const auto bytes = files::readRegularFile(buildFile, files::kMaxStructuredFileBytes);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(QLatin1String("buildNumber"));
    // A number in quotes is a string and is refused, and so is a missing key.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Whole numbers only; 2^63 itself does not fit.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return std::nullopt;
    // Integers beyond double precision come through QJsonValue exactly.
    const QVariant exact = value.toVariant();
    // For 9007199254740993, which is 2^53 + 1, the double above holds 9007199254740992, while the
    // variant still has the exact integer.
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    // The range check above is what makes this cast defined; converting a double outside the range
    // of qint64 would be undefined behavior.
    return static_cast<qint64>(number);
}

} // namespace vandril::service
