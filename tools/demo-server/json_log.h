#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>

namespace vandril::demo {

// Compact JSON text of any value, scalars included.
[[nodiscard]] QByteArray compactJson(const QJsonValue& value);

enum class Level { Info = 30, Warn = 40, Error = 50, Fatal = 60 };

// The server's own log: one JSON object per line, level/time/pid/hostname
// first and msg last so the file stays readable with plain tools. The file is
// opened for every line, so a reader that empties or removes it between two
// lines loses nothing that comes after.
class JsonLog final {
public:
    using Field = std::pair<QString, QJsonValue>;

    JsonLog(QString path, qint64 sizeLimit);

    void write(Level level, const QString& message, const QList<Field>& fields = {});

    // The `err` member of a line. There is no call stack to show, so `stack`
    // names where the error arose in the same "Type: message / at" shape.
    [[nodiscard]] static QJsonObject error(const QString& type, const QString& message, const QString& where);

    [[nodiscard]] QString path() const { return m_path; }

private:
    bool append(const QByteArray& line);
    void rotateIfNeeded(qint64 incoming);

    QString m_path;
    qint64 m_sizeLimit;
    qint64 m_pid;
    QString m_hostname;
    bool m_failing = false;
};

} // namespace vandril::demo
