/*
 * Chooses the XDG layout for Linux, fed either by the process's own environment or by one holding
 * nothing but HOME.
 */
#include "platform/folders.h"

#include <QProcessEnvironment>

namespace vandril::platform {

Folders Folders::current()
{
    return xdg(QProcessEnvironment::systemEnvironment());
}

Folders Folders::forHome(const QString& home)
{
    QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
    environment.clear();
    environment.insert(QStringLiteral("HOME"), home);
    return xdg(environment);
}

} // namespace vandril::platform
