/*
 * Builds log lines as JSON text and appends them to a file that is rotated by size. write()
 * assembles the whole line first, since its length decides whether the current file is moved
 * aside, and then appends it. A failed write is reported on standard error and does not reach the
 * caller.
 */
#include "json_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>

#include <cstdio>

namespace vandril::demo {

QByteArray compactJson(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only objects and arrays, so a scalar goes in as a one-element array and
    // then loses the brackets: [5] becomes 5.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

JsonLog::JsonLog(QString path, qint64 sizeLimit)
    : m_path(std::move(path))
    , m_sizeLimit(sizeLimit)
    , m_pid(QCoreApplication::applicationPid())
    , m_hostname(QSysInfo::machineHostName())
{
}

QJsonObject JsonLog::error(const QString& type, const QString& message, const QString& where)
{
    return QJsonObject{
        {QStringLiteral("type"), type},
        {QStringLiteral("message"), message},
        {QStringLiteral("stack"), QString(type % QStringLiteral(": ") % message % QStringLiteral("\n    at ") % where)},
    };
}

void JsonLog::write(Level level, const QString& message, const QList<Field>& fields)
{
    QByteArray line;
    // The object is put together by hand because QJsonObject would sort the keys and lose the
    // order of the calls below.
    const auto add = [&line](const QString& key, const QJsonValue& value) {
        line += line.isEmpty() ? "{" : ",";
        line += compactJson(key) + ':' + compactJson(value);
    };
    add(QStringLiteral("level"), static_cast<int>(level));
    add(QStringLiteral("time"), static_cast<double>(QDateTime::currentMSecsSinceEpoch()));
    add(QStringLiteral("pid"), static_cast<double>(m_pid));
    add(QStringLiteral("hostname"), m_hostname);
    for (const auto& [key, value] : fields)
        add(key, value);
    add(QStringLiteral("msg"), message);
    line += "}\n";

    rotateIfNeeded(line.size());
    const bool written = append(line);
    // One warning per failing stretch, not one per request.
    if (!written && !m_failing)
        std::fprintf(stderr, "Vandril server: warning: cannot write the log file %s\n", qUtf8Printable(m_path));
    m_failing = !written;
}

bool JsonLog::append(const QByteArray& line)
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The folder may have been removed while the server runs.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    return file.write(line) == line.size() && file.flush();
}

void JsonLog::rotateIfNeeded(qint64 incoming)
{
    // A missing file has size 0 too. An empty file is not rotated, so a line longer than the limit
    // still gets written. With a limit of 100 and 90 bytes present, 10 more stay and 11 cause a
    // rotation.
    const qint64 size = QFileInfo(m_path).size();
    if (size == 0 || size + incoming <= m_sizeLimit)
        return;
    const QString old = m_path + QStringLiteral(".old");
    // QFile::rename() does not overwrite, so the previous .old file goes first and only one is
    // kept. If the rename fails, lines continue to go to the current file.
    QFile::remove(old);
    if (!QFile::rename(m_path, old))
        std::fprintf(stderr, "Vandril server: warning: cannot rotate the log file %s\n", qUtf8Printable(m_path));
}

} // namespace vandril::demo
