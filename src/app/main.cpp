#include "app/app_delegate.h"
#include "app/cli_main.h"
#include "app/single_instance.h"
#include "platform/clock.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Any argument makes this a command-line run, which needs no display.
    if (argc > 1)
        return vandril::app::runCommandLine(argc, argv);

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vandril"));
    QApplication::setApplicationName(QStringLiteral("Vandril"));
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
