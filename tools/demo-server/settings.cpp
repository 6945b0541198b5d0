/*
 * Parses the text and JSON files that steer the server, refusing values that do not fit. Numbers
 * from text are checked for digits first and then for range, and fault values must be whole
 * numbers within given bounds. readFaults() reports trouble next to whatever values were usable,
 * so the caller decides what to do about it. updateReply() starts from a built-in answer, lets a
 * file replace it and finally marks a pending apply request in the JSON.
 */
#include "settings.h"

#include "json_log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace vandril::demo {

namespace {

// Keeps out signs and spaces, which the Qt conversions would accept, along with digits of other
// scripts.
bool isAllDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A JSON number that is a whole number within [low, high].
std::optional<int> wholeNumber(const QJsonValue& value, int low, int high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // trunc() tells 500.0, which passes, from 1.5, which does not. The range test must precede the
    // cast, since converting a double outside the range of int is undefined.
    if (!std::isfinite(number) || std::trunc(number) != number || number < low || number > high)
        return std::nullopt;
    return static_cast<int>(number);
}

QByteArray defaultUpdateBody()
{
    const QJsonObject data{
        {QStringLiteral("autoUpdateEnabled"), false},
        {QStringLiteral("channel"), QStringLiteral("stable")},
        {QStringLiteral("applyRequested"), false},
    };
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

} // namespace

bool isHttpStatus(qint64 status)
{
    return status >= 100 && status <= 599;
}

std::optional<quint16> parsePort(const QString& text)
{
    if (!isAllDigits(text))
        return std::nullopt;
    bool ok = false;
    const qulonglong port = text.toULongLong(&ok);
    // The range is tested on the wide value because the cast would wrap 65537 to 1. Leading zeros
    // are accepted, so 080 gives 80.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

std::optional<qint64> parseByteCount(const QString& text)
{
    if (!isAllDigits(text))
        return std::nullopt;
    bool ok = false;
    const qlonglong count = text.toLongLong(&ok);
    if (!ok || count < 1)
        return std::nullopt;
    return count;
}

FaultsReading readFaults(const QString& path)
{
    FaultsReading reading;
    QFile file(path);
    if (!file.exists())
        return reading;
    if (!file.open(QIODevice::ReadOnly)) {
        reading.problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return reading;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse error leaves a null document, which is not an object either, so parseError tells the
    // two cases apart.
    if (!document.isObject()) {
        reading.problem = parseError.error != QJsonParseError::NoError
            ? QStringLiteral("%1 is not valid JSON: %2").arg(path, parseError.errorString())
            : QStringLiteral("%1 does not hold a JSON object").arg(path);
        return reading;
    }
    const QJsonObject object = document.object();
    QStringList ignored;
    // A missing key is silent; a bad one is listed in ignored and left unset. With {"delayMs":
    // 1.5, "healthStatus": 503} the status applies, the delay stays 0 and problem names delayMs.
    const auto take = [&](const QString& key, int low, int high) -> std::optional<int> {
        if (!object.contains(key))
            return std::nullopt;
        const std::optional<int> value = wholeNumber(object.value(key), low, high);
        if (!value)
            ignored.append(QStringLiteral("%1 (expected a whole number from %2 to %3)").arg(key).arg(low).arg(high));
        return value;
    };
    constexpr int maxInt = std::numeric_limits<int>::max();
    reading.faults.exitAtStart = take(QStringLiteral("exitAtStart"), 0, 255);
    reading.faults.crashAfterMs = take(QStringLiteral("crashAfterMs"), 0, maxInt);
    reading.faults.healthStatus = take(QStringLiteral("healthStatus"), 100, 599);
    reading.faults.delayMs = take(QStringLiteral("delayMs"), 0, maxInt).value_or(0);
    if (!ignored.isEmpty())
        reading.problem = QStringLiteral("%1: ignored %2").arg(path, ignored.join(QStringLiteral(", ")));
    return reading;
}

Reply updateReply(const QString& settingsPath, const QString& applyRequestPath)
{
    Reply reply{200, defaultUpdateBody()};
    QFile file(settingsPath);
    // An absent or unreadable file keeps the default body.
    if (file.open(QIODevice::ReadOnly)) {
        reply.body = file.readAll();
        // An object with an HTTP status chooses status and body; anything
        // else, even text that is not JSON, is the body of a 200 answer.
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        const QJsonValue status = document.object().value(QStringLiteral("status"));
        if (status.isDouble() && std::trunc(status.toDouble()) == status.toDouble()
            && isHttpStatus(static_cast<qint64>(status.toDouble()))) {
            reply.status = static_cast<int>(status.toDouble());
            // A missing body gives an empty answer, text is sent without JSON quotes, and any
            // other value, null included, goes out as compact JSON.
            const QJsonValue body = document.object().value(QStringLiteral("body"));
            if (body.isUndefined())
                reply.body.clear();
            else if (body.isString())
                reply.body = body.toString().toUtf8();
            else
                reply.body = compactJson(body);
        }
    }

    if (reply.status != 200 || !QFileInfo::exists(applyRequestPath))
        return reply;
    // Parsed anew because the body may have been replaced above. Text that is not an object yields
    // an empty object, so data is undefined and the reply goes out unchanged.
    QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!data.isObject())
        return reply;
    QJsonObject wrapped = data.toObject();
    // Overwrites this one member; the others in data and around it are kept.
    wrapped.insert(QStringLiteral("applyRequested"), true);
    object.insert(QStringLiteral("data"), wrapped);
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

} // namespace vandril::demo
