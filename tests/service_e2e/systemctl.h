#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vandril::test {

// What the user would type, to check the app against the system's own tool.
inline QString systemctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// One property of `unit` as systemctl shows it.
inline QString unitProperty(const QString& unit, const QString& name)
{
    return systemctl({QStringLiteral("show"), QStringLiteral("--value"), QStringLiteral("-p"), name, unit});
}

} // namespace vandril::test
