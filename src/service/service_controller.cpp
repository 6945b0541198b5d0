#include "service/service_controller.h"

#include "platform/detach.h"
#include "platform/file_watcher.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/logger.h"
#include "platform/login_item.h"
#include "platform/pauser.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"
#include "platform/property_list.h"
#include "service/launch_agent.h"
#include "service/service_policy.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>

namespace vandril::service {

using platform::detach;

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace files = platform::files;

namespace {

constexpr auto kToolTimeout = 30s;
constexpr auto kPollInterval = 3s;
constexpr auto kHealthRequestTimeout = 2s;
constexpr auto kHealthRetryPause = 500ms;
constexpr auto kWatcherRearmDelay = 150ms;
constexpr int kBootstrapAttempts = 20;
constexpr auto kBootstrapPause = 500ms;
constexpr int kStartWaitChecks = 40;
constexpr int kStopWaitChecks = 60;
constexpr int kRestartWaitChecks = 40;
constexpr auto kWaitCheckPause = 250ms;
constexpr QLatin1StringView kRunningMarker{"\"PID\""};

// Spaces and tabs only: a URL typed with a trailing newline is not trimmed.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

bool isDottedIPv4(const QString& host)
{
    const QStringList pieces = host.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return false;
    for (const QString& piece : pieces) {
        const auto number = parseDecimalInteger(piece);
        if (!number || *number < 0 || *number > 255)
            return false;
    }
    return true;
}

// The host exactly as written: the URL parser lower-cases host names, but
// "localhost" is matched case-sensitively.
QString writtenHost(const QString& url)
{
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return {};
    QString authority = url.mid(schemeEnd + 3);
    const qsizetype authorityEnd = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (authorityEnd >= 0)
        authority.truncate(authorityEnd);
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    if (authority.startsWith(u'['))
        return authority.left(authority.indexOf(u']') + 1);
    const qsizetype portStart = authority.indexOf(u':');
    return QUrl::fromPercentEncoding((portStart >= 0 ? authority.left(portStart) : authority).toUtf8());
}

bool isRunningOutput(const platform::ProcessResult& result)
{
    return result.status == 0 && result.output.contains(kRunningMarker);
}

// Builds an argument vector without an initializer list, which GCC 12
// mishandles inside co_await expressions.
template <typename... Parts>
QStringList argv(const Parts&... parts)
{
    QStringList list;
    list.reserve(sizeof...(parts));
    (list.append(QString(parts)), ...);
    return list;
}

} // namespace

ServiceController::ServiceController(ServiceEnvironment environment, ServiceHooks hooks, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_hooks(std::move(hooks))
    , m_paths(m_env.user.folders)
    , m_pollCancelled(std::make_shared<bool>(false))
    , m_plistWatcher(nullptr, [](platform::FileWatch* watch) {
        if (watch) {
            watch->cancel();
            watch->deleteLater();
        }
    })
{
    Q_ASSERT(m_env.preferences && m_env.logger && m_env.processRunner && m_env.http && m_env.pauser
             && m_env.fileWatcher && m_env.loginItem);

    QString url = m_env.preferences->string(PreferenceKeys::serverURL).value_or(QString(kDefaultServerURL));
    if (!isValidServerURL(url))
        url = QString(kDefaultServerURL);
    m_serverURLString = url;
    m_openWindowAtLaunch = m_env.preferences->boolean(PreferenceKeys::openWindowAtLaunch).value_or(false);
    m_isPlistInstalled = files::exists(m_paths.launchAgentFile);

    if (m_isPlistInstalled) {
        syncServerURL();
        startPlistWatcher();
    }

    // The launch sequence waits for the main thread to finish its current work,
    // at least the rest of construction.
    if (m_env.startLaunchSequence)
        QMetaObject::invokeMethod(this, [this] { detach(launchSequence()); }, Qt::QueuedConnection);
    if (m_env.startPollLoop)
        detach(pollLoop(QPointer<ServiceController>(this), m_env.pauser, m_pollCancelled));
}

ServiceController::~ServiceController()
{
    *m_pollCancelled = true;
}

// ---- Published properties -------------------------------------------------

void ServiceController::setIsRunning(bool value)
{
    m_isRunning = value;
    Q_EMIT isRunningChanged(value);
}

void ServiceController::setStartAtLoginValue(bool value)
{
    m_startAtLogin = value;
    Q_EMIT startAtLoginChanged(value);
}

void ServiceController::setIsWorking(bool value)
{
    m_isWorking = value;
    Q_EMIT isWorkingChanged(value);
}

void ServiceController::setLastError(const QString& value)
{
    m_lastError = value;
    Q_EMIT lastErrorChanged(value);
}

void ServiceController::setIsPlistInstalled(bool value)
{
    m_isPlistInstalled = value;
    Q_EMIT isPlistInstalledChanged(value);
}

void ServiceController::setServerURLString(const QString& value)
{
    m_serverURLString = value;
    m_env.preferences->setValue(PreferenceKeys::serverURL, value);
    Q_EMIT serverURLStringChanged(value);
}

void ServiceController::setOpenWindowAtLaunch(bool value)
{
    m_openWindowAtLaunch = value;
    m_env.preferences->setValue(PreferenceKeys::openWindowAtLaunch, value);
    Q_EMIT openWindowAtLaunchChanged(value);
}

// ---- Server URL -----------------------------------------------------------

QUrl ServiceController::serverURL() const
{
    const QUrl url(trimSpacesAndTabs(m_serverURLString), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return QUrl(QString(kDefaultServerURL));
    return url;
}

bool ServiceController::isValidServerURL(const QString& text)
{
    const QUrl url(trimSpacesAndTabs(text), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (url.host().isEmpty())
        return false;
    const QString host = writtenHost(trimSpacesAndTabs(text));
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || isDottedIPv4(host))
        return true;
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    return hostName.match(host).hasMatch();
}

void ServiceController::syncServerURL()
{
    const qint64 port = launchAgentPort();
    if (!m_serverURLString.contains(QLatin1String("localhost")) && !m_serverURLString.contains(QLatin1String("127.0.0.1")))
        return;
    const QString local = QLatin1String("http://localhost:") + QString::number(port);
    if (local != m_serverURLString)
        setServerURLString(local);
}

QString ServiceController::dataDirectory() const
{
    return launchAgentDataDirectory().value_or(m_paths.defaultDataFolder);
}

// ---- LaunchAgent ----------------------------------------------------------

qint64 ServiceController::launchAgentPort() const
{
    return service::launchAgentPort(m_paths.launchAgentFile);
}

std::optional<QString> ServiceController::launchAgentDataDirectory() const
{
    return service::launchAgentDataDirectory(m_paths.launchAgentFile);
}

QCoro::Task<bool> ServiceController::readRunAtLoad() const
{
    co_return service::readRunAtLoad(m_paths.launchAgentFile);
}

std::optional<QString> ServiceController::builtInServerExecutable() const
{
    return service::builtInServerExecutable(m_env.bundle.bundlePath, m_paths.systemServerFolder);
}

std::optional<qint64> ServiceController::serverBuildNumber(const QString& programPath)
{
    return service::serverBuildNumber(programPath);
}

Result<void> ServiceController::writeLaunchAgent(const QString& program) const
{
    return service::writeLaunchAgent(m_paths, program);
}

QString ServiceController::domainTarget() const
{
    return QLatin1String("gui/") + QString::number(m_env.user.uid);
}

QString ServiceController::serviceTarget() const
{
    return domainTarget() + QLatin1Char('/') + kServiceLabel;
}

// ---- Launch sequence and reconciliation -----------------------------------

QCoro::Task<> ServiceController::launchSequence()
{
    QPointer<ServiceController> self(this);
    const bool restartMarker = co_await reconcileAtLaunch();
    if (!self)
        co_return;
    Q_EMIT launchSequenceFinished(restartMarker);
    // After an update-driven relaunch the user did not ask for anything.
    if (restartMarker)
        co_return;
    const bool firstRunCompleted = m_env.preferences->boolean(PreferenceKeys::firstRunCompleted).value_or(false);
    if (!m_openWindowAtLaunch && firstRunCompleted)
        co_return;
    if (m_hooks.presentAppWindow)
        m_hooks.presentAppWindow();
}

bool ServiceController::consumeRestartMarker()
{
    const QString marker = ServicePaths::restartMarker(dataDirectory());
    if (!files::exists(marker))
        return false;
    [[maybe_unused]] auto removed = files::removeFile(marker);
    return true;
}

QCoro::Task<bool> ServiceController::reconcileAtLaunch()
{
    using namespace ServicePolicy;
    QPointer<ServiceController> self(this);

    LaunchState state;
    state.restartMarker = consumeRestartMarker();
    if (m_isPlistInstalled)
        m_env.preferences->setValue(PreferenceKeys::serviceRemovedByUser, false);
    state.plistInstalled = m_isPlistInstalled;
    state.removedByUser = m_env.preferences->boolean(PreferenceKeys::serviceRemovedByUser).value_or(false);
    state.bundledBinary = builtInServerExecutable();
    state.systemWideServer = m_paths.systemWideServer;

    const auto arguments = launchAgentProgramArguments(m_paths.launchAgentFile);
    if (arguments && !arguments->isEmpty())
        state.programPath = arguments->first();
    const QString appBuild = m_env.bundle.version;
    state.appBuild = appBuild;

    if (state.programPath) {
        state.programExists = files::isExecutableFile(*state.programPath);
        state.programBuild = serverBuildNumber(*state.programPath);
    }
    if (state.bundledBinary)
        state.bundledBuild = serverBuildNumber(*state.bundledBinary);
    state.lastServiceBuild = m_env.preferences->string(PreferenceKeys::serviceBuild);

    switch (decideLaunchAction(state)) {
    case LaunchAction::install:
        if (state.bundledBinary)
            [[maybe_unused]] auto result = co_await install(*state.bundledBinary);
        break;
    case LaunchAction::moveToBuiltInServer:
        if (state.bundledBinary)
            co_await moveToBuiltInServer(*state.bundledBinary);
        break;
    case LaunchAction::restartAfterUpdate:
        co_await restartAfterUpdate();
        break;
    case LaunchAction::refreshOnly:
        co_await refreshStatus();
        break;
    }
    if (self)
        m_env.preferences->setValue(PreferenceKeys::serviceBuild, appBuild);
    co_return state.restartMarker;
}

// ---- Status ---------------------------------------------------------------

QCoro::Task<platform::ProcessResult> ServiceController::runLaunchctl(QStringList arguments)
{
    // Copy what the call needs: the controller may be gone when it returns.
    platform::ProcessRunner* runner = m_env.processRunner;
    const QString tool = m_env.tools.launchctl;
    co_return co_await runner->run(tool, std::move(arguments), kToolTimeout);
}

QCoro::Task<> ServiceController::pause(std::chrono::milliseconds duration)
{
    platform::Pauser* pauser = m_env.pauser;
    co_await pauser->pause(duration);
}

QCoro::Task<int> ServiceController::launchctl(QStringList arguments)
{
    const auto result = co_await runLaunchctl(std::move(arguments));
    co_return result.status;
}

QCoro::Task<bool> ServiceController::isServiceProcessRunning()
{
    const auto result = co_await runLaunchctl(argv(u"list"_s, QString(kServiceLabel)));
    co_return isRunningOutput(result);
}

QCoro::Task<> ServiceController::refreshStatus()
{
    QPointer<ServiceController> self(this);
    // The process check runs while the LaunchAgent is read.
    auto running = isServiceProcessRunning();
    const bool runAtLoad = co_await readRunAtLoad();
    const bool isRunningNow = co_await running;
    if (!self)
        co_return;
    setIsRunning(isRunningNow);
    setStartAtLoginValue(runAtLoad);
    // A stale error disappears once the service runs and nothing is in progress.
    if (isRunningNow && !m_isWorking && !m_lastError.isEmpty())
        setLastError(QString());
}

QCoro::Task<> ServiceController::pollLoop(QPointer<ServiceController> self, platform::Pauser* pauser,
                                          std::shared_ptr<bool> cancelled)
{
    while (!*cancelled && self) {
        co_await pauser->pauseWhileAlive(kPollInterval, self.data());
        if (*cancelled || !self)
            break;
        co_await self->refreshStatus();
    }
}

QCoro::Task<bool> ServiceController::waitForHealth(double timeoutSeconds)
{
    if (!(timeoutSeconds > 0))
        co_return false;
    const QUrl url(QLatin1String("http://127.0.0.1:") + QString::number(launchAgentPort())
                       + QLatin1String("/api/v1/health"),
                   QUrl::StrictMode);
    if (!url.isValid())
        co_return false;
    platform::HttpClient* http = m_env.http;
    platform::Pauser* pauser = m_env.pauser;
    const QDeadlineTimer deadline(std::chrono::milliseconds(static_cast<qint64>(timeoutSeconds * 1000.0)));
    while (!deadline.hasExpired()) {
        const auto response = co_await http->get(url, kHealthRequestTimeout);
        if (response)
            co_return true;
        co_await pauser->pause(kHealthRetryPause);
    }
    co_return false;
}

void ServiceController::cancelPlistWatcher()
{
    m_plistWatcher.reset();
}

void ServiceController::startPlistWatcher()
{
    cancelPlistWatcher();
    auto watch = m_env.fileWatcher->watch(m_paths.launchAgentFile);
    if (!watch)
        return;
    platform::FileWatch* raw = watch.get();
    connect(raw, &platform::FileWatch::eventsOccurred, this,
            [this](platform::FileEvents events) { onPlistEvents(events.toInt()); });
    m_plistWatcher.reset(watch.release());
}

void ServiceController::onPlistEvents(int events)
{
    syncServerURL();
    const platform::FileEvents fired = platform::FileEvents::fromInt(events);
    if (!(fired & (platform::FileEvent::Delete | platform::FileEvent::Rename)))
        return;
    // The file was removed or replaced: follow the path, not the old file.
    cancelPlistWatcher();
    QTimer::singleShot(kWatcherRearmDelay, this, [this] { startPlistWatcher(); });
}

// ---- Lifecycle ------------------------------------------------------------

QCoro::Task<> ServiceController::start()
{
    QPointer<ServiceController> self(this);
    setIsWorking(true);
    setLastError(QString());

    co_await runLaunchctl(argv(u"enable"_s, serviceTarget()));
    if (!self)
        co_return;

    platform::ProcessResult bootstrap;
    bool started = false;
    for (int attempt = 1; attempt <= kBootstrapAttempts && !started; ++attempt) {
        bootstrap = co_await runLaunchctl(argv(u"bootstrap"_s, domainTarget(), m_paths.launchAgentFile));
        if (!self)
            co_return;
        if (co_await isServiceProcessRunning()) {
            started = true;
            break;
        }
        if (!self)
            co_return;
        const auto kick = co_await runLaunchctl(argv(u"kickstart"_s, serviceTarget()));
        if (!self)
            co_return;
        if (kick.status == 0 && co_await isServiceProcessRunning()) {
            started = true;
            break;
        }
        if (!self)
            co_return;
        if (attempt < kBootstrapAttempts) {
            co_await pause(kBootstrapPause);
            if (!self)
                co_return;
        }
    }

    if (started) {
        m_env.logger->info(u"Service bootstrapped on port %1"_s.arg(launchAgentPort()));
    } else {
        QString error = !bootstrap.output.isEmpty()
            ? bootstrap.output
            : QLatin1String("launchctl exited with code ") + QString::number(bootstrap.status);
        if (bootstrap.status == 0)
            error += QLatin1String(" (label loaded but the process never started)");
        setLastError(error);
        m_env.logger->error(u"Service failed to start (code %1): %2"_s.arg(bootstrap.status).arg(error));
    }

    for (int check = 0; check < kStartWaitChecks; ++check) {
        co_await pause(kWaitCheckPause);
        if (!self)
            co_return;
        const auto list = co_await runLaunchctl(argv(u"list"_s, QString(kServiceLabel)));
        if (!self)
            co_return;
        setIsRunning(isRunningOutput(list));
        if (m_isRunning)
            break;
    }

    co_await refreshStatus();
    if (!self)
        co_return;
    if (m_isRunning)
        setLastError(QString());
    setIsWorking(false);
}

QCoro::Task<> ServiceController::stop()
{
    QPointer<ServiceController> self(this);
    setIsWorking(true);
    co_await runLaunchctl(argv(u"bootout"_s, serviceTarget()));
    if (!self)
        co_return;
    for (int check = 0; check < kStopWaitChecks; ++check) {
        const auto list = co_await runLaunchctl(argv(u"list"_s, QString(kServiceLabel)));
        if (!self)
            co_return;
        if (!isRunningOutput(list))
            break;
        co_await pause(kWaitCheckPause);
        if (!self)
            co_return;
    }
    m_env.logger->info(u"Service stopped via bootout"_s);
    co_await refreshStatus();
    if (!self)
        co_return;
    setIsWorking(false);
}

QCoro::Task<Result<void>> ServiceController::install(QString executable)
{
    QPointer<ServiceController> self(this);
    setIsWorking(true);
    setLastError(QString());
    m_env.logger->info(u"Installing service: %1"_s.arg(executable));

    if (auto written = writeLaunchAgent(executable); !written) {
        setIsWorking(false);
        co_return written;
    }
    m_env.preferences->setValue(PreferenceKeys::serviceRemovedByUser, false);
    setIsPlistInstalled(true);
    syncServerURL();
    startPlistWatcher();
    [[maybe_unused]] auto registered = m_env.loginItem->registerItem();

    co_await start();
    if (!self)
        co_return Result<void>();
    if (m_hooks.presentAppWindow)
        m_hooks.presentAppWindow();
    setIsWorking(false);
    co_return Result<void>();
}

void ServiceController::installFromPicker()
{
    std::optional<QString> executable = builtInServerExecutable();
    if (!executable && m_hooks.pickServerExecutable)
        executable = m_hooks.pickServerExecutable();
    if (!executable || executable->isEmpty())
        return;
    auto run = [](QPointer<ServiceController> self, QString path) -> QCoro::Task<> {
        if (self)
            [[maybe_unused]] auto ignored = co_await self->install(std::move(path));
    };
    detach(run(QPointer<ServiceController>(this), *executable));
}

QCoro::Task<> ServiceController::uninstall()
{
    QPointer<ServiceController> self(this);
    setIsWorking(true);
    if (m_isRunning) {
        co_await stop();
        if (!self)
            co_return;
    }
    cancelPlistWatcher();
    [[maybe_unused]] auto removed = files::removeFile(m_paths.launchAgentFile);
    m_env.preferences->setValue(PreferenceKeys::serviceRemovedByUser, true);
    [[maybe_unused]] auto unregistered = m_env.loginItem->unregisterItem();
    setIsPlistInstalled(false);
    m_env.logger->info(u"Service uninstalled"_s);
    setIsWorking(false);
}

QCoro::Task<> ServiceController::setStartAtLogin(bool enabled)
{
    setStartAtLoginValue(enabled);
    if (!m_isPlistInstalled)
        co_return;
    auto dictionary = readLaunchAgentDictionary(m_paths.launchAgentFile);
    if (!dictionary)
        co_return;
    dictionary->insert(u"RunAtLoad"_s, enabled);
    const auto xml = platform::writeXmlPropertyList(*dictionary);
    if (!xml)
        co_return;
    [[maybe_unused]] auto written = files::writeFile(m_paths.launchAgentFile, xml.value());
    QPointer<ServiceController> self(this);
    co_await runLaunchctl(argv(u"enable"_s, serviceTarget()));
    if (!self)
        co_return;
    // The system log renders a bool argument as true or false.
    m_env.logger->info(u"Start at login set to %1"_s.arg(enabled ? u"true"_s : u"false"_s));
}

QCoro::Task<> ServiceController::changePort(int port)
{
    if (!m_isPlistInstalled)
        co_return;
    auto dictionary = readLaunchAgentDictionary(m_paths.launchAgentFile);
    if (!dictionary)
        co_return;
    const QVariant existing = dictionary->value(u"EnvironmentVariables"_s);
    QVariantMap environment = existing.typeId() == QMetaType::QVariantMap ? existing.toMap() : QVariantMap{};
    environment.insert(u"PORT"_s, QString::number(port));
    dictionary->insert(u"EnvironmentVariables"_s, environment);
    const auto xml = platform::writeXmlPropertyList(*dictionary);
    if (!xml)
        co_return;
    [[maybe_unused]] auto written = files::writeFile(m_paths.launchAgentFile, xml.value());
    m_env.logger->info(u"Port changed to %1"_s.arg(port));
    syncServerURL();
    if (m_isRunning) {
        QPointer<ServiceController> self(this);
        co_await stop();
        if (!self)
            co_return;
        co_await start();
    }
}

QCoro::Task<ServiceActivity> ServiceController::serviceActivity()
{
    const auto list = co_await runLaunchctl(argv(u"list"_s, QString(kServiceLabel)));
    ServiceActivity activity;
    activity.loaded = list.status == 0;
    if (activity.loaded)
        activity.shouldRun = list.output.contains(kRunningMarker) || service::readRunAtLoad(m_paths.launchAgentFile);
    co_return activity;
}

QCoro::Task<> ServiceController::moveToBuiltInServer(QString executable)
{
    QPointer<ServiceController> self(this);
    const ServiceActivity activity = co_await serviceActivity();
    if (!self)
        co_return;
    if (activity.loaded) {
        co_await stop();
        if (!self)
            co_return;
    }
    m_env.logger->info(u"Moving the LaunchAgent to the bundled server"_s);
    if (auto written = writeLaunchAgent(executable); !written)
        setLastError(written.error().message);
    if (activity.shouldRun)
        co_await start();
    else
        co_await refreshStatus();
}

QCoro::Task<> ServiceController::restartAfterUpdate()
{
    QPointer<ServiceController> self(this);
    const ServiceActivity activity = co_await serviceActivity();
    if (!self)
        co_return;
    if (!activity.shouldRun) {
        co_await refreshStatus();
        co_return;
    }
    setIsWorking(true);
    setLastError(QString());
    const auto kick = co_await runLaunchctl(argv(u"kickstart"_s, u"-k"_s, serviceTarget()));
    if (!self)
        co_return;
    if (kick.status == 0) {
        for (int check = 0; check < kRestartWaitChecks; ++check) {
            const auto list = co_await runLaunchctl(argv(u"list"_s, QString(kServiceLabel)));
            if (!self)
                co_return;
            setIsRunning(isRunningOutput(list));
            if (m_isRunning)
                break;
            co_await pause(kWaitCheckPause);
            if (!self)
                co_return;
        }
    }
    setIsWorking(false);
    if (kick.status != 0 || !m_isRunning) {
        co_await stop();
        if (!self)
            co_return;
        co_await start();
        if (!self)
            co_return;
    }
    if (m_isRunning)
        m_env.logger->info(u"Service restarted after update"_s);
    else
        m_env.logger->error(u"Post-update service restart failed: %1"_s.arg(m_lastError));
}

} // namespace vandril::service
