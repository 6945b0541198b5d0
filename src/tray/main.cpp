#include "tray/app_delegate.h"
#include "tray/single_instance.h"
#include "platform/clock.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // The command line is the command's alone (bin/vandril-companion, which
    // execs this program without arguments): one door, and no verb ever
    // loads the tray's libraries.
    if (argc > 1) {
        std::fputs("vandril-companion: this is the tray application, which takes no arguments.\n"
                   "Run the command instead: vandril-companion [status|start|stop|restart|logs] "
                   "(see vandril-companion --help).\n",
                   stderr);
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vandril"));
    QApplication::setApplicationName(QStringLiteral("Vandril"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vandril.app"));
    // The application lives in the tray: closing its windows never quits it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the delegate exists: a second instance must never reconcile.
    vandril::platform::SystemClock clock;
    vandril::app::SingleInstance instance(vandril::app::SingleInstance::defaultRuntimeFolder(), clock);
    switch (QCoro::waitFor(instance.claim())) {
    case vandril::app::SingleInstance::Claim::forwarded:
        return 0;
    case vandril::app::SingleInstance::Claim::unanswered:
        qWarning("vandril-companion: another instance is running but does not answer");
        return 1;
    case vandril::app::SingleInstance::Claim::primary:
        break;
    }

    vandril::app::AppDelegate delegate;
    // Started again from the application menu: the user wants the window.
    QObject::connect(&instance, &vandril::app::SingleInstance::activationRequested, &delegate,
                     &vandril::app::AppDelegate::presentAppWindow);
    return QApplication::exec();
}
