#include "supervisor/autostart.h"

#include "platform/files.h"
#include "supervisor/job_definition.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace vandril::launchctl {

QString quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString text = argument;
    text.replace(QLatin1Char('%'), QLatin1String("%%"));
    const bool needsQuotes =
        text.isEmpty() || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes)
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString execValue(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted.append(quoteExecArgument(argument));
    // The string-value escapes apply to the whole line before the Exec
    // quoting is undone by the reader.
    QString value;
    for (const QChar c : quoted.join(QLatin1Char(' '))) {
        switch (c.unicode()) {
        case '\\':
            value += QLatin1String("\\\\");
            break;
        case '\n':
            value += QLatin1String("\\n");
            break;
        case '\t':
            value += QLatin1String("\\t");
            break;
        case '\r':
            value += QLatin1String("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QString autostartEntryPath(const platform::Folders& folders)
{
    return folders.autostart + QStringLiteral("/vandril-launchd.desktop");
}

QByteArray autostartEntry(const QString& launchctlPath)
{
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Vandril background services\n"
                                         "Comment=Starts the Vandril background services when you log in\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n")
                              .arg(execValue({launchctlPath, QStringLiteral("load-login-agents")}));
    return entry.toUtf8();
}

bool autostartEntryInPlace(const platform::Folders& folders)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(autostartEntryPath(folders)).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

Result<void> ensureAutostartEntry(const platform::Folders& folders, const QString& launchctlPath)
{
    const QString path = autostartEntryPath(folders);
    const QByteArray wanted = autostartEntry(launchctlPath);
    // An entry others could change would run their command at our login.
    struct stat info {};
    const bool kept = ::stat(QFile::encodeName(path).constData(), &info) == 0
        && (info.st_mode & 07777) == platform::files::kSharedFileMode;
    if (kept && platform::files::readFile(path) == wanted)
        return {};
    const QString folder = QFileInfo(path).absolutePath();
    if (auto made = platform::files::createDirectories(folder, platform::files::kSharedFolderMode); !made)
        return made;
    return platform::files::writeFile(path, wanted, platform::files::kSharedFileMode);
}

Result<void> ensureAutostartEntryFor(const platform::Folders& folders, const QString& label, uid_t caller,
                                     const QString& launchctlPath)
{
    const auto agent =
        loadJobDefinition(folders.launchAgents + QLatin1Char('/') + label + QStringLiteral(".plist"), caller);
    const auto* job = std::get_if<JobDefinition>(&agent);
    if (!job || !job->runAtLoad)
        return {};
    return ensureAutostartEntry(folders, launchctlPath);
}

} // namespace vandril::launchctl
