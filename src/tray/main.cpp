#include "platform/bundle_info.h"
#include "platform/clock.h"
#include "platform/graphical_session.h"
#include "platform/runtime_folder.h"
#include "platform/session_bus.h"
#include "platform/window_desktop_entry.h"
#include "shared/translations.h"
#include "tray/app_delegate.h"
#include "tray/single_instance.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

// For what is said before the toolkit can start: the core alone, which
// needs no display, is enough to load the user's language.
void sayBeforeStart(int argc, char** argv, const char* text, const QString& argument = {})
{
    QCoreApplication core(argc, argv);
    vandril::app::installTranslations(core, vandril::platform::BundleInfo::current().bundlePath);
    QString translated = QCoreApplication::translate("vandril-companion", text);
    say(argument.isNull() ? translated : translated.arg(argument));
}

} // namespace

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

    // Without a display the toolkit would abort below, blaming the
    // installation; the service itself needs no display.
    if (!vandril::platform::hasGraphicalSession(vandril::platform::currentDisplayEnvironment())) {
        sayBeforeStart(argc, argv,
                       QT_TRANSLATE_NOOP("vandril-companion",
                                         "vandril-companion: the tray application needs a graphical session, and none "
                                         "was found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                                         "Without one, these commands work: vandril-companion status|start|stop|logs "
                                         "(see vandril-companion --help).\n"));
        return 1;
    }
    // Before anything else: an instance that cannot tell whether another one
    // runs must not reconcile the service beside it.
    const vandril::Result<QString> runtimeFolder =
        vandril::platform::userRuntimeFolder(vandril::platform::currentRuntimeFolderCandidates(), ::geteuid());
    if (!runtimeFolder) {
        sayBeforeStart(argc, argv,
                       QT_TRANSLATE_NOOP("vandril-companion",
                                         "vandril-companion: no safe place for the one-instance lock: %1.\n"
                                         "Set XDG_RUNTIME_DIR to a folder of your own with mode 0700, then start "
                                         "again.\n"),
                       runtimeFolder.error().message);
        return 1;
    }

    // Unset, the toolkit and the window process would fall back to a folder
    // in /tmp that another user may have made first. One the session set is
    // left alone even when unfit: its bus and display sockets are found there.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.value()));

    // Before the toolkit starts: its first use of a session bus that does
    // not answer (dbus-daemon stopped) waits a minute and more, on this
    // thread, before the tray has shown anything.
    const vandril::platform::SessionBusReach sessionBus = vandril::platform::reachSessionBus();
    if (sessionBus.silent) {
        sayBeforeStart(argc, argv,
                       QT_TRANSLATE_NOOP("vandril-companion",
                                         "vandril-companion: the session bus does not answer (%1); starting without "
                                         "it, so the service manager, notices and the desktop's tray may not be "
                                         "reached.\n"),
                       sessionBus.address);
        vandril::platform::keepToolkitOffSessionBus(runtimeFolder.value());
    }

    QApplication application(argc, argv);
    vandril::app::installTranslations(application, vandril::platform::BundleInfo::current().bundlePath);
    QApplication::setOrganizationName(QStringLiteral("Vandril"));
    QApplication::setApplicationName(QStringLiteral("Vandril"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vandril.app"));
    vandril::platform::nameDesktopEntryOnX11(application);
    // The application lives in the tray: closing its windows never quits it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the delegate exists: a second instance must never reconcile.
    vandril::platform::SystemClock clock;
    vandril::app::SingleInstance instance(runtimeFolder.value(), clock);
    switch (QCoro::waitFor(instance.claim())) {
    case vandril::app::SingleInstance::Claim::forwarded:
        return 0;
    case vandril::app::SingleInstance::Claim::unanswered:
        qWarning("vandril-companion: another instance is running but does not answer");
        return 1;
    case vandril::app::SingleInstance::Claim::unavailable:
        say(QCoreApplication::translate("vandril-companion",
                                        "vandril-companion: cannot create %1, so another instance cannot be ruled "
                                        "out; not starting.\n")
                .arg(instance.lockPath()));
        return 1;
    case vandril::app::SingleInstance::Claim::primary:
        break;
    }

    vandril::app::AppDelegate delegate(runtimeFolder.value(), sessionBus);
    // Started again from the application menu: the user wants the window.
    QObject::connect(&instance, &vandril::app::SingleInstance::activationRequested, &delegate,
                     &vandril::app::AppDelegate::presentAppWindow);
    return QApplication::exec();
}
