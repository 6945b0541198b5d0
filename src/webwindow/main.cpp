// The web-app window's own process: the page, its engine and the first-run
// sheet live here, so that the tray process never loads the web engine and
// closing the window gives all of its memory back. Started by the tray
// process with one end of a socket pair; ends when its window closes or the
// tray process goes.
#include "platform/child_channel.h"
#include "platform/logger.h"
#include "platform/web_engine.h"
#include "shared/translations.h"
#include "webwindow/window_identity.h"
#include "webwindow/window_session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // Should the tray process die before its socket says so.
    vandril::platform::endWithParent();

    // The desktop knows the app's windows by the command's name (the desktop
    // entry's StartupWMClass), whichever process shows them.
    qputenv("RESOURCE_NAME", "vandril-companion");
    vandril::platform::prepareWebEngine();
    QApplication application(argc, argv);
    // This program lives in the bundle's Contents/Helpers. The page's
    // context menu and dialogs are the engine's own.
    vandril::app::installTranslations(
        application, QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")),
        {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")});
    vandril::webwindow::applyAppIdentity();
    // The sheet and the page's own windows come and go; the session decides.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    const QCommandLineOption socket(QStringLiteral("socket-fd"), QStringLiteral("channel to the tray"), QStringLiteral("fd"));
    const QCommandLineOption profile(QStringLiteral("profile"), QStringLiteral("web profile folder"), QStringLiteral("folder"));
    const QCommandLineOption downloads(QStringLiteral("downloads"), QStringLiteral("downloads folder"), QStringLiteral("folder"));
    parser.addOptions({socket, profile, downloads});
    parser.process(application);

    bool ok = false;
    const int fd = parser.value(socket).toInt(&ok);
    // The other end was inherited from the tray process and is the only way in.
    if (!ok || !vandril::platform::adoptInheritedChannel(fd) || parser.value(profile).isEmpty()) {
        std::fputs(QCoreApplication::translate("vandril-web-window",
                                               "vandril-web-window: started by the Vandril companion only\n")
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return 2;
    }

    vandril::platform::SystemLogger logger;
    vandril::webwindow::WindowSessionSettings settings;
    settings.profileFolder = parser.value(profile);
    settings.downloadsFolder = parser.value(downloads);
    vandril::webwindow::WindowSession session(fd, settings, &logger);
    QObject::connect(&session, &vandril::webwindow::WindowSession::finished, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}
