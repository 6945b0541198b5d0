/*
 * Converts a JobRecord to JSON and back, and completes a record that lacks a live process. Writer
 * and reader each spell out the key names, so a field added or renamed on one side must change on
 * the other or it is lost in the round trip. Sequence numbers and times travel as decimal strings,
 * which keeps every digit whatever number range a JSON reader has. Reading is lenient: apart from
 * malformed JSON and an empty label, a missing or mistyped value falls back to a default.
 */
#include "supervisor/job_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vandril::launchctl {

namespace {

// Unset is written as null and not as false, because a KeepAlive condition that was never given
// differs from one given as false.
QJsonValue optionalBool(const std::optional<bool>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Null, a missing key and any value that is not a boolean all read as unset; the string "true" is
// not converted.
std::optional<bool> toOptionalBool(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    return std::nullopt;
}

QJsonObject identity(const ProcessIdentity& id)
{
    return {{QStringLiteral("pid"), static_cast<qint64>(id.pid)},
            {QStringLiteral("start"), QString::number(id.startTime)},
            {QStringLiteral("boot"), QString::fromLatin1(id.bootId)}};
}

// A missing or mistyped object reads as an empty one, which yields pid 0, start time 0 and an
// empty boot id.
ProcessIdentity toIdentity(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    return {static_cast<pid_t>(o.value(QStringLiteral("pid")).toInteger()),
            o.value(QStringLiteral("start")).toString().toULongLong(),
            o.value(QStringLiteral("boot")).toString().toLatin1()};
}

} // namespace

QByteArray serializeRecord(const JobRecord& record)
{
    const JobDefinition& job = record.definition;
    QJsonObject environment;
    for (auto it = job.environment.cbegin(); it != job.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    const QJsonObject definition{
        {QStringLiteral("label"), job.label},
        {QStringLiteral("plistPath"), job.plistPath},
        {QStringLiteral("program"), job.program},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(job.arguments)},
        {QStringLiteral("workingDirectory"), job.workingDirectory},
        {QStringLiteral("environment"), environment},
        {QStringLiteral("standardOutPath"), job.standardOutPath},
        {QStringLiteral("standardErrorPath"), job.standardErrorPath},
        {QStringLiteral("runAtLoad"), job.runAtLoad},
        {QStringLiteral("keepAliveAlways"), job.keepAlive.always},
        {QStringLiteral("keepAliveCrashed"), optionalBool(job.keepAlive.crashed)},
        {QStringLiteral("keepAliveSuccessfulExit"), optionalBool(job.keepAlive.successfulExit)},
        {QStringLiteral("abandonProcessGroup"), job.abandonProcessGroup},
    };
    QJsonObject o{
        {QStringLiteral("definition"), definition},
        {QStringLiteral("supervisor"), identity(record.supervisor)},
        {QStringLiteral("process"), identity(record.process)},
        {QStringLiteral("runs"), record.runs},
        {QStringLiteral("lastSpawnError"), record.lastSpawnError},
        {QStringLiteral("lastSpawnErrno"), record.lastSpawnErrno},
        {QStringLiteral("requestSeq"), QString::number(record.requestSeq)},
        {QStringLiteral("handledSeq"), QString::number(record.handledSeq)},
        {QStringLiteral("requestKill"), record.requestKill},
        {QStringLiteral("unloading"), record.unloading},
    };
    // The key is left out when there is no status, since 0 is a real one: a process that exited
    // with code 0. The number is the raw wait status, so on Linux an exit code of 1 is stored as
    // 256.
    if (record.lastWaitStatus)
        o.insert(QStringLiteral("lastWaitStatus"), *record.lastWaitStatus);
    if (record.lastStartMs)
        o.insert(QStringLiteral("lastStartMs"), QString::number(*record.lastStartMs));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<JobRecord> deserializeRecord(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonObject d = o.value(QStringLiteral("definition")).toObject();

    JobRecord record;
    JobDefinition& job = record.definition;
    job.label = d.value(QStringLiteral("label")).toString();
    // This also rejects a record whose definition is missing or not an object, because the label
    // then reads as empty.
    if (job.label.isEmpty())
        return std::nullopt;
    job.plistPath = d.value(QStringLiteral("plistPath")).toString();
    job.program = d.value(QStringLiteral("program")).toString();
    // An argument that is not a string becomes an empty one instead of being dropped, so the later
    // arguments keep their positions.
    for (const QJsonValue& arg : d.value(QStringLiteral("arguments")).toArray())
        job.arguments.append(arg.toString());
    job.workingDirectory = d.value(QStringLiteral("workingDirectory")).toString();
    const QJsonObject environment = d.value(QStringLiteral("environment")).toObject();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        job.environment.insert(it.key(), it.value().toString());
    job.standardOutPath = d.value(QStringLiteral("standardOutPath")).toString();
    job.standardErrorPath = d.value(QStringLiteral("standardErrorPath")).toString();
    job.runAtLoad = d.value(QStringLiteral("runAtLoad")).toBool();
    job.keepAlive.always = d.value(QStringLiteral("keepAliveAlways")).toBool();
    job.keepAlive.crashed = toOptionalBool(d.value(QStringLiteral("keepAliveCrashed")));
    job.keepAlive.successfulExit = toOptionalBool(d.value(QStringLiteral("keepAliveSuccessfulExit")));
    job.abandonProcessGroup = d.value(QStringLiteral("abandonProcessGroup")).toBool();

    record.supervisor = toIdentity(o.value(QStringLiteral("supervisor")));
    record.process = toIdentity(o.value(QStringLiteral("process")));
    record.runs = o.value(QStringLiteral("runs")).toInt();
    if (o.contains(QStringLiteral("lastWaitStatus")))
        record.lastWaitStatus = o.value(QStringLiteral("lastWaitStatus")).toInt();
    // Text that does not parse as a number leaves the start time unset; storing the 0 that
    // toLongLong returns would claim a start at the epoch.
    if (bool ok = false; o.contains(QStringLiteral("lastStartMs"))) {
        const qint64 started = o.value(QStringLiteral("lastStartMs")).toString().toLongLong(&ok);
        if (ok)
            record.lastStartMs = started;
    }
    record.lastSpawnError = o.value(QStringLiteral("lastSpawnError")).toString();
    record.lastSpawnErrno = o.value(QStringLiteral("lastSpawnErrno")).toInt();
    // Missing or malformed sequence numbers read as 0. The two are compared as a pair: requestSeq
    // 3 beside handledSeq 2 means one kickstart is still unanswered.
    record.requestSeq = o.value(QStringLiteral("requestSeq")).toString().toULongLong();
    record.handledSeq = o.value(QStringLiteral("handledSeq")).toString().toULongLong();
    record.requestKill = o.value(QStringLiteral("requestKill")).toBool();
    record.unloading = o.value(QStringLiteral("unloading")).toBool();
    return record;
}

// Works on its own copy, so neither the caller's record nor the stored one changes.
JobRecord withRunningChild(JobRecord record)
{
    // A recorded process that is still alive is kept. One that is unset or has died is replaced
    // only when the supervisor has a child to offer; otherwise the old identity stays. A record
    // marked as unloading is returned as it is, without looking for a child.
    if (!record.process.isAlive() && !record.unloading) {
        if (const ProcessIdentity child = onlyChildOf(record.supervisor.pid); child.isSet())
            record.process = child;
    }
    return record;
}

} // namespace vandril::launchctl
