#include "app/app_delegate.h"
#include "platform/web_engine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    vandril::platform::prepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vandril"));
    QApplication::setApplicationName(QStringLiteral("Vandril"));
    // The application lives in the tray: closing its windows never quits it.
    QApplication::setQuitOnLastWindowClosed(false);

    vandril::app::AppDelegate delegate;
    return QApplication::exec();
}
