#include "platform/tray_activation.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QThread>

#include <algorithm>
#include <vector>

// Qt's hook for the method calls a process receives, called on the main
// thread before the call is delivered; exported by QtDBus under its public
// version, declared only in a private header.
void qDBusAddSpyHook(void (*hook)(const QDBusMessage&));

namespace vandril::platform {

namespace {

// The hook is a plain function: it reaches the watches through this list,
// which only the main thread touches.
std::vector<TrayActivationWatch*>& watches()
{
    static std::vector<TrayActivationWatch*> all;
    return all;
}

void spy(const QDBusMessage& call)
{
    // Calls between two connections of the process itself come on the
    // caller's thread; none of them is a tray host's.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    for (TrayActivationWatch* watch : watches())
        watch->observe(call);
}

} // namespace

TrayActivationWatch::TrayActivationWatch(QObject* parent)
    : QObject(parent)
{
    // Qt keeps its hooks for the whole run and has no way to take one out.
    static const bool installed = [] {
        qDBusAddSpyHook(&spy);
        return true;
    }();
    (void)installed;
    watches().push_back(this);
}

TrayActivationWatch::~TrayActivationWatch()
{
    std::erase(watches(), this);
}

void TrayActivationWatch::observe(const QDBusMessage& call)
{
    if (const std::optional<QPoint> position = requestedPosition(call))
        m_lastRequested = position;
}

std::optional<QPoint> requestedPosition(const QDBusMessage& call)
{
    const QList<QVariant> arguments = call.arguments();
    const auto isInt = [](const QVariant& value) { return value.metaType() == QMetaType::fromType<int>(); };
    if (call.type() != QDBusMessage::MethodCallMessage || arguments.size() != 2 || !isInt(arguments.at(0))
        || !isInt(arguments.at(1)))
        return std::nullopt;
    // Some hosts leave the interface out of the call.
    if (!call.interface().isEmpty() && call.interface() != QLatin1String("org.kde.StatusNotifierItem"))
        return std::nullopt;
    const QString member = call.member();
    if (member != QLatin1String("Activate") && member != QLatin1String("SecondaryActivate")
        && member != QLatin1String("ContextMenu"))
        return std::nullopt;
    return QPoint(arguments.at(0).toInt(), arguments.at(1).toInt());
}

} // namespace vandril::platform
