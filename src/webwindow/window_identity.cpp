#include "webwindow/window_identity.h"

#include "platform/window_desktop_entry.h"

#include <QApplication>

// Resources of a static library must be registered by hand.
static void initIdentityResources()
{
    Q_INIT_RESOURCE(webwindow_identity);
}

namespace vandril::webwindow {

QIcon appIcon()
{
    initIdentityResources();
    // Run from its bundle, the app's icon is in no theme.
    return QIcon::fromTheme(QString(kDesktopFileName), QIcon(QStringLiteral(":/webwindow/com.vandril.app.svg")));
}

void applyAppIdentity()
{
    QApplication::setOrganizationName(QStringLiteral("Vandril"));
    QApplication::setApplicationName(QStringLiteral("Vandril"));
    QGuiApplication::setDesktopFileName(QString(kDesktopFileName));
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        platform::nameDesktopEntryOnX11(*application);
    QApplication::setWindowIcon(appIcon());
}

} // namespace vandril::webwindow
