#include "service/systemd_service_manager.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/session_bus.h"
#include "service/launch_agent.h"
#include "service/service_paths.h"
#include "service/systemd_unit.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

namespace vandril::service {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace files = platform::files;

namespace {

const QString kService = u"org.freedesktop.systemd1"_s;
const QString kManagerPath = u"/org/freedesktop/systemd1"_s;
const QString kManagerInterface = u"org.freedesktop.systemd1.Manager"_s;
const QString kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
// The Manager methods used; named here, as GCC 12 mishandles string
// literals inside co_await expressions.
const QString kSubscribe = u"Subscribe"_s;
const QString kReload = u"Reload"_s;
const QString kResetFailedUnit = u"ResetFailedUnit"_s;
const QString kStartUnit = u"StartUnit"_s;
const QString kStopUnit = u"StopUnit"_s;
const QString kRestartUnit = u"RestartUnit"_s;
const QString kEnableUnitFiles = u"EnableUnitFiles"_s;
const QString kDisableUnitFiles = u"DisableUnitFiles"_s;
const QString kLoadUnit = u"LoadUnit"_s;
const QString kGetUnitFileState = u"GetUnitFileState"_s;
const QString kReplace = u"replace"_s;
// Every call the manager answers at once, bar a reload, which reads every
// unit: a call that waits longer finds a bus that does not answer.
constexpr auto kCallTimeout = 5s;
constexpr int kReloadTimeoutFactor = 6;
// A daemon that runs greets within microseconds; the wait blocks the thread.
constexpr auto kGreetingTimeout = 250ms;
// A start or stop that takes longer than this is reported as it stands;
// the caller's own waits look at the state afterwards.
constexpr auto kJobTimeout = 20s;

bool unreachable(const QString& errorName)
{
    static const QStringList names{u"org.freedesktop.DBus.Error.ServiceUnknown"_s,
                                   u"org.freedesktop.DBus.Error.NoReply"_s,
                                   u"org.freedesktop.DBus.Error.Timeout"_s,
                                   u"org.freedesktop.DBus.Error.TimedOut"_s,
                                   u"org.freedesktop.DBus.Error.Disconnected"_s,
                                   u"org.freedesktop.DBus.Error.NoServer"_s,
                                   u"org.freedesktop.DBus.Error.NameHasNoOwner"_s};
    return names.contains(errorName);
}

QString unitName()
{
    return QString(kSystemdUnitName);
}

// Builds a call's arguments without an initializer list, which GCC 12
// mishandles inside co_await expressions.
template <typename... Parts>
QVariantList arguments(const Parts&... parts)
{
    QVariantList list;
    (list.append(QVariant::fromValue(parts)), ...);
    return list;
}

} // namespace

bool systemdAnswers(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    // Asked without starting anything (systemd is never bus-activated), and
    // not for longer than a call may take: a frozen bus never answers.
    QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                          u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    message.setArguments({kService});
    const QDBusMessage reply =
        bus.call(message, QDBus::Block, static_cast<int>(std::chrono::milliseconds(kCallTimeout).count()));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

QDBusConnection connectSessionBus(const QString& name)
{
    return connectSessionBus(name, platform::sessionBusAddress());
}

QDBusConnection connectSessionBus(const QString& name, const QString& address)
{
    QDBusConnection::disconnectFromBus(name);
    // Qt's own connect waits 25 s and more for a bus that is stopped.
    if (!platform::busAnswers(address, kGreetingTimeout))
        return QDBusConnection(name);
    return QDBusConnection::connectToBus(address, name);
}

SystemdServiceManager::SystemdServiceManager(QDBusConnection bus, SystemdUnitFiles files, const platform::Clock& clock,
                                             QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_files(std::move(files))
    , m_clock(clock)
    , m_callTimeout(kCallTimeout)
{
    // Bus signals connect by signature only, and the slot's types must be
    // known by name first: without this the job signal never connects, and
    // every start and stop waits out its whole time-out.
    qRegisterMetaType<QDBusObjectPath>();
    followSignals();
}

SystemdServiceManager::~SystemdServiceManager() = default;

void SystemdServiceManager::followSignals()
{
    if (!m_bus.isConnected())
        return;
    const bool jobs = m_bus.connect(kService, kManagerPath, kManagerInterface, u"JobRemoved"_s, this,
                                    SLOT(onJobRemoved(uint, QDBusObjectPath, QString, QString)));
    const bool changes = m_bus.connect(kService, systemdUnitObjectPath(unitName()), kPropertiesInterface,
                                       u"PropertiesChanged"_s, this,
                                       SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    if (!jobs || !changes)
        qWarning("vandril-companion: systemd's signals could not be followed; the state follows the poll only");
}

void SystemdServiceManager::setReconnect(std::function<QDBusConnection()> connect)
{
    m_reconnect = std::move(connect);
}

void SystemdServiceManager::setCallTimeout(std::chrono::milliseconds timeout)
{
    m_callTimeout = timeout;
}

QDBusConnection& SystemdServiceManager::bus()
{
    if (!m_bus.isConnected() && m_reconnect) {
        m_bus = m_reconnect();
        // The manager sends its signals only to subscribers of this connection.
        m_subscribed = false;
        followSignals();
    }
    return m_bus;
}

QCoro::Task<QDBusMessage> SystemdServiceManager::send(QDBusMessage message, std::chrono::milliseconds timeout)
{
    co_return co_await bus().asyncCall(message, static_cast<int>(timeout.count()));
}

QString SystemdServiceManager::unitFile() const
{
    return m_files.unitFolder + u'/' + unitName();
}

QString SystemdServiceManager::name() const
{
    return u"systemd"_s;
}

QString SystemdServiceManager::failureText(const ManagerReply& reply) const
{
    if (reply.unreachable())
        return QCoreApplication::translate("vandril::service", "The service manager does not answer.");
    return !reply.output.isEmpty() ? reply.output : tr("systemd answered with error %1").arg(reply.status);
}

QString SystemdServiceManager::loadName() const
{
    return u"load"_s;
}

void SystemdServiceManager::onJobRemoved(uint, const QDBusObjectPath& job, const QString& unit, const QString& result)
{
    if (unit != unitName())
        return;
    // Jobs others started are never waited for; they must not pile up.
    if (m_finishedJobs.size() > 64)
        m_finishedJobs.clear();
    // Stored before the signal, so that a runJob() woken by jobFinished finds its entry; the entry
    // also covers a job that ends before runJob() starts to wait.
    m_finishedJobs.insert(job.path(), result);
    Q_EMIT jobFinished();
}

void SystemdServiceManager::setChangeListener(std::function<void()> listener)
{
    m_listener = std::move(listener);
}

void SystemdServiceManager::onPropertiesChanged(const QString&, const QVariantMap&, const QStringList&)
{
    // The changed values are not passed on: the listener learns only that something changed, and
    // the state has to be read again through state().
    if (m_listener)
        m_listener();
}

QCoro::Task<ManagerReply> SystemdServiceManager::call(QString method, QVariantList arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, method);
    message.setArguments(arguments);
    const auto timeout = method == kReload ? m_callTimeout * kReloadTimeoutFactor : m_callTimeout;
    const QDBusMessage reply = co_await send(message, timeout);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        co_return ManagerReply{unreachable(reply.errorName()) ? ManagerReply::kUnreachable : 1,
                               reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()};
    }
    // The output is the object path a method names, or the text it answers.
    const QVariant first = reply.arguments().value(0);
    if (first.typeId() == QMetaType::QString)
        co_return ManagerReply{0, first.toString()};
    co_return ManagerReply{0, first.canConvert<QDBusObjectPath>() ? first.value<QDBusObjectPath>().path() : QString()};
}

QCoro::Task<ManagerReply> SystemdServiceManager::subscribe()
{
    // A new connection, if the last was lost, is one nobody subscribed on.
    (void)bus();
    if (m_subscribed)
        co_return ManagerReply{};
    // systemd sends its signals only while someone has subscribed.
    const ManagerReply reply = co_await call(kSubscribe, arguments());
    m_subscribed = reply.ok() || reply.output.contains(u"already"_s);
    co_return reply;
}

QCoro::Task<ManagerReply> SystemdServiceManager::runJob(QString method)
{
    // A bus that does not answer one call answers none: each would wait
    // out its time-out.
    if (const ManagerReply subscribed = co_await subscribe(); subscribed.unreachable())
        co_return subscribed;
    // A unit that failed too often in a row refuses to start until reset.
    if (method != kStopUnit) {
        if (const ManagerReply reset = co_await call(kResetFailedUnit, arguments(unitName())); reset.unreachable())
            co_return reset;
    }
    ManagerReply reply = co_await call(method, arguments(unitName(), kReplace));
    if (!reply.ok())
        co_return reply;
    const QString job = reply.output;
    reply.output.clear();
    const auto deadline = m_clock.now() + kJobTimeout;
    while (!m_finishedJobs.contains(job)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - m_clock.now());
        if (left <= 0ms || !(co_await qCoro(this, &SystemdServiceManager::jobFinished, left)))
            co_return reply;
    }
    const QString result = m_finishedJobs.take(job);
    if (result != u"done"_s) {
        const ManagerReply failed{1, tr("systemd's %1 of %2 ended: %3").arg(method, unitName(), result)};
        co_return failed;
    }
    co_return reply;
}

QCoro::Task<ManagerReply> SystemdServiceManager::setEnabled(bool enabled)
{
    // No Reload afterwards: the links only matter at the next login, when
    // the manager reads them anyway, and a reload costs every start time.
    const QStringList units{unitName()};
    // The first false keeps the links on disk rather than in the runtime folder, which a reboot
    // empties; true lets systemd replace links that point elsewhere.
    const ManagerReply reply = enabled ? co_await call(kEnableUnitFiles, arguments(units, false, true))
                                       : co_await call(kDisableUnitFiles, arguments(units, false));
    co_return reply;
}

QCoro::Task<ManagerReply> SystemdServiceManager::enable(bool atLogin)
{
    // Before the first load there is no unit to enable; the load does it.
    if (!files::exists(unitFile()))
        co_return ManagerReply{};
    co_return co_await setEnabled(atLogin);
}

QCoro::Task<ManagerReply> SystemdServiceManager::load(QString launchAgentFile)
{
    const std::optional<LaunchAgent> agent = readLaunchAgent(launchAgentFile);
    if (!agent) {
        const ManagerReply unreadable{
            1,
            QCoreApplication::translate("LaunchAgent", "The LaunchAgent %1 could not be read.").arg(launchAgentFile)};
        co_return unreadable;
    }
    const auto unit = renderSystemdUnit(agent->dictionary, m_files.standardOutput, m_files.standardError);
    if (!unit)
        co_return ManagerReply{1, unit.error().message};
    const QByteArray text = unit.value().toUtf8();
    // A link in our unit's place is the user's: a mask (a link to /dev/null)
    // says never to run the job, and any other link leads somewhere that is
    // not ours to write.
    QString linkTarget;
    const files::PathKind kind = files::pathKindAt(unitFile(), &linkTarget);
    if (kind == files::PathKind::link && linkTarget == u"/dev/null"_s)
        co_return ManagerReply{
            1,
            QCoreApplication::translate("SystemdServiceManager", "%1 is masked (a link to /dev/null).")
                .arg(unitFile())};
    const auto current = kind == files::PathKind::ownRegularFile
        ? files::readRegularFile(unitFile(), files::kMaxStructuredFileBytes)
        : Result<QByteArray>(Error{});
    if (!current || current.value() != text) {
        if (auto made = files::createDirectories(m_files.unitFolder); !made)
            co_return ManagerReply{1, made.error().message};
        if (auto written = files::replaceOwnFile(unitFile(), text, files::kSharedFileMode); !written)
            co_return ManagerReply{1, written.error().message};
        if (const ManagerReply reloaded = co_await call(kReload, arguments()); !reloaded.ok())
            co_return reloaded;
    }
    const bool atLogin = agent->runAtLoad;
    if (const ManagerReply enabled = co_await setEnabled(atLogin); !enabled.ok())
        co_return enabled;
    // As a LaunchAgent does, a job that runs at load starts when loaded.
    if (atLogin)
        co_return co_await runJob(kStartUnit);
    co_return ManagerReply{};
}

QCoro::Task<ManagerReply> SystemdServiceManager::unload()
{
    const ManagerReply stopped = co_await runJob(kStopUnit);
    if (stopped.unreachable())
        co_return stopped;
    co_await setEnabled(false);
    // Only our own file goes: removing a mask would undo the user's choice.
    if (files::pathKindAt(unitFile()) == files::PathKind::ownRegularFile) {
        if (auto removed = files::removeFile(unitFile()); !removed)
            co_return ManagerReply{1, removed.error().message};
    }
    co_await call(kResetFailedUnit, arguments(unitName()));
    co_return co_await call(kReload, arguments());
}

QCoro::Task<ManagerReply> SystemdServiceManager::start()
{
    return runJob(kStartUnit);
}

QCoro::Task<ManagerReply> SystemdServiceManager::restart()
{
    return runJob(kRestartUnit);
}

QCoro::Task<ManagerReply> SystemdServiceManager::stop()
{
    return runJob(kStopUnit);
}

QCoro::Task<SystemdServiceManager::Properties> SystemdServiceManager::properties()
{
    Properties found;
    found.reply = co_await subscribe();
    if (found.reply.unreachable())
        co_return found;
    // LoadUnit rather than GetUnit: a unit nobody started yet is not in
    // memory, and its file may still be there.
    found.reply = co_await call(kLoadUnit, arguments(unitName()));
    if (!found.reply.ok())
        co_return found;
    const QString path = found.reply.output;
    // No initializer list: GCC 12 mishandles them in coroutines.
    QList<std::pair<QString, QVariantMap*>> interfaces;
    interfaces.append({u"org.freedesktop.systemd1.Unit"_s, &found.unit});
    interfaces.append({u"org.freedesktop.systemd1.Service"_s, &found.service});
    for (const auto& [interface, into] : std::as_const(interfaces)) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, kPropertiesInterface, u"GetAll"_s);
        message.setArguments(arguments(interface));
        const QDBusMessage reply = co_await send(message, m_callTimeout);
        if (reply.type() == QDBusMessage::ErrorMessage && unreachable(reply.errorName())) {
            found.reply = ManagerReply{ManagerReply::kUnreachable, reply.errorMessage()};
            co_return found;
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const QVariantMap raw = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
        for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
            const QVariant value = it.value();
            into->insert(it.key(), value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value);
        }
    }
    // The unit's UnitFileState is kept from the last reload, and enabling
    // does not reload; the manager's own answer reads the links as they are.
    const ManagerReply fileState = co_await call(kGetUnitFileState, arguments(unitName()));
    if (fileState.unreachable())
        found.reply = fileState;
    else if (fileState.ok())
        found.unit.insert(u"UnitFileState"_s, fileState.output);
    co_return found;
}

QCoro::Task<JobState> SystemdServiceManager::state()
{
    const Properties found = co_await properties();
    if (found.reply.unreachable()) {
        JobState unknown;
        unknown.unanswered = true;
        co_return unknown;
    }
    co_return jobStateFromUnitProperties(found.unit, found.service, unitFile());
}

QCoro::Task<ManagerDescription> SystemdServiceManager::describe()
{
    const Properties found = co_await properties();
    QString text = describeUnitProperties(found.unit, found.service);
    if (!found.reply.ok())
        text = failureText(found.reply);
    const QStringList journal{u"--user"_s, u"-u"_s, QString(kServiceLabel), u"-n"_s, u"200"_s, u"--no-pager"_s};
    const ManagerDescription description{u"systemctl --user status %1"_s.arg(kServiceLabel), text, journal};
    co_return description;
}

} // namespace vandril::service
