#include "platform/desktop_free_areas.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>

namespace vandril::platform {

namespace {

// The shell asks itself this to tell KWin where windows may go.
const QString kShellService = QStringLiteral("org.kde.plasmashell");
const QString kStrutPath = QStringLiteral("/StrutManager");
const QString kStrutInterface = QStringLiteral("org.kde.PlasmaShell.StrutManager");
// A shell that is busy starting answers late; a window does not wait for it.
constexpr int kAnswerWithinMs = 2000;

} // namespace

DesktopFreeAreas::DesktopFreeAreas(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

void DesktopFreeAreas::ask(const QStringList& screenNames)
{
    for (const QString& name : screenNames) {
        if (!m_bus.isConnected()) {
            // No call is made on a bus that is not there, and no answer
            // would ever come: nothing is known, said on the next turn.
            m_areas.remove(name);
            QMetaObject::invokeMethod(this, [this, name] { Q_EMIT answered(name); }, Qt::QueuedConnection);
            continue;
        }
        QDBusMessage question = QDBusMessage::createMethodCall(kShellService, kStrutPath, kStrutInterface,
                                                               QStringLiteral("availableScreenRect"));
        question << name;
        // No shell is started for this.
        question.setAutoStartService(false);
        auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(question, kAnswerWithinMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            QRect area;
            if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("(iiii)"))
                area = qdbus_cast<QRect>(reply.arguments().constFirst());
            if (area.isValid() && !area.isEmpty())
                m_areas.insert(name, area);
            else
                m_areas.remove(name);
            Q_EMIT answered(name);
        });
    }
}

std::optional<QRect> DesktopFreeAreas::freeArea(const QString& screenName) const
{
    const auto found = m_areas.constFind(screenName);
    if (found == m_areas.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace vandril::platform
