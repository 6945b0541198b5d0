#include "platform/web_engine.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace vandril::platform {
namespace {

// The window only ever shows the local server: the engine has no business
// on the network by itself (component updates, safe-browsing lists, field
// trials), and a machine without a network must not wait for it.
constexpr const char* kQuietFlags[] = {
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-domain-reliability",
    "--disable-sync",
    "--no-pings",
};

void appendChromiumFlags()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* flag : kQuietFlags) {
        if (flags.contains(flag))
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace

void exposePagesToAssistiveTechnology()
{
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

void prepareWebEngine()
{
    // The engine's widgets share GL contexts with the rest of the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    appendChromiumFlags();
    exposePagesToAssistiveTechnology();
    // Chromium refuses to start its sandbox as root; only then it goes.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("vandril: running as root, so the web view's sandbox is off\n", stderr);
    }
}

} // namespace vandril::platform
