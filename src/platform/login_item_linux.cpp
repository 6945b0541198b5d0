#include "platform/login_item.h"

#include "platform/files.h"


namespace vandril::platform {

namespace {

// One argument of an Exec key: quoted, with the characters that stay special
// inside quotes escaped, '%' doubled so it is not read as a field code, and
// then the escapes every string value gets, so that a backslash in the path
// ends up as four in the file.
QString execArgument(const QString& argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += u'"';
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';

    QString value;
    value.reserve(quoted.size());
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\': value += QStringLiteral("\\\\"); break;
        case u'\n': value += QStringLiteral("\\n"); break;
        case u'\t': value += QStringLiteral("\\t"); break;
        case u'\r': value += QStringLiteral("\\r"); break;
        default: value += c;
        }
    }
    return value;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartFolder, QString executable)
    : m_folder(std::move(autostartFolder)), m_executable(std::move(executable))
{
}

QString XdgAutostartLoginItem::entryPath() const
{
    return m_folder + QStringLiteral("/vandril.desktop");
}

Result<void> XdgAutostartLoginItem::registerItem()
{
    if (auto created = files::createDirectories(m_folder, files::kSharedFolderMode); !created)
        return created.error();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Vandril\n"
                                         "Exec=")
        + execArgument(m_executable)
        + QStringLiteral("\n"
                         "X-GNOME-Autostart-enabled=true\n"
                         "NoDisplay=false\n");
    return files::writeFile(entryPath(), entry.toUtf8(), files::kSharedFileMode);
}

Result<void> XdgAutostartLoginItem::unregisterItem()
{
    return files::removeFile(entryPath());
}

} // namespace vandril::platform
