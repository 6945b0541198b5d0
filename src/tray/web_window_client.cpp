/*
 * Drives the web window's child process through its life: start() creates m_process and m_link
 * together, messages flow over the link, and onFinished() alone clears m_process, then runs a
 * waiting quit or present. Between a decision to end the process and its exit, m_closing is set,
 * and a present() is held back until the old process is gone. Waits are coroutines that outlive
 * the call that began them, so after each pause they check that the object still exists and
 * compare a generation number before touching the process.
 */
#include "tray/web_window_client.h"

#include "shared/app_settings.h"
#include "platform/child_channel.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logger.h"
#include "platform/preferences.h"
#include "service/service_controller.h"
#include "webapp/web_window_rules.h"
#include "windowlink/window_link.h"

#include <QPointer>
#include <QProcess>

namespace vandril::app {

using windowlink::Message;
using windowlink::MessageType;

WebWindowClient::WebWindowClient(service::ServiceController& controller, const AppSettings& appSettings,
                                 WebWindowSettings settings, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_appSettings(appSettings)
    , m_settings(std::move(settings))
{
    using service::ServiceController;
    const auto send = [this] { sendState(); };
    connect(&m_controller, &ServiceController::stateChanged, this, send);
    // Each refresh goes out, changed or not: it paces the page's reloads.
    connect(&m_controller, &ServiceController::statusRefreshed, this, send);
    connect(&m_appSettings, &AppSettings::serverURLStringChanged, this, send);
}

// Without the tray the window has no reason to stay: closing the channel
// ends it, and it is given a moment to go by itself.
WebWindowClient::~WebWindowClient()
{
    m_link.reset();
    if (m_process) {
        // Waiting below can make the process emit finished; disconnected first, it cannot run
        // onFinished() in an object being destroyed, which might start a new process or call the
        // stored quit.
        m_process->disconnect(this);
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(1000);
    }
}

qint64 WebWindowClient::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void WebWindowClient::prepare()
{
    // While still prepared, the first test fails and a repeated call only renews the lifetime. A
    // process that was already shown is left alone, so no lifetime wait can end a window in use.
    if (!m_prepared && (m_process || m_closing || !start()))
        return;
    m_prepared = true;
    platform::detach(endPreparedAfterLifetime(++m_preparedGeneration));
}

QCoro::Task<> WebWindowClient::endPreparedAfterLifetime(quint64 generation)
{
    QPointer<WebWindowClient> self(this);
    co_await m_settings.clock->pauseUnlessGone(m_settings.preparedLifetime, this);
    // With the default 20 seconds, calls at 0 s and 15 s leave two waits: the one ending at 20 s
    // holds number 1 against 2 and does nothing, the one ending at 35 s closes the process.
    if (self && m_prepared && generation == m_preparedGeneration)
        endPrepared();
}

void WebWindowClient::endPrepared()
{
    if (!std::exchange(m_prepared, false) || !m_process)
        return;
    m_closing = true;
    m_link.reset();
    endAfter(kExitGrace);
}

void WebWindowClient::present()
{
    // Clearing this first disarms the pending lifetime wait, which tests the flag when it wakes.
    m_prepared = false;
    if (m_closing) {
        // The closing window's process is on its way out; a new one follows.
        m_presentAfterExit = true;
        return;
    }
    if (!m_process && !start()) {
        Q_EMIT windowUnavailable(
            tr("The Vandril window cannot be shown: its program %1 could not be started.").arg(m_settings.program));
        return;
    }
    m_shown = true;
    // The link exists here: a live process that is not closing still has the one start() made,
    // since the paths that drop it also set m_closing or clear m_process.
    m_link->send(windowlink::messageOf(MessageType::present));
    // Before the greeting its own wait stands for the answer.
    if (m_greeted)
        expectAnswer(kAnswerTimeout);
}

bool WebWindowClient::showFirstRunSheet(bool serverReady)
{
    if (!m_link || m_closing)
        return false;
    Message message = windowlink::messageOf(MessageType::firstRunSheet);
    message.serverReady = serverReady;
    // When the send fails the flag stays down, so no firstRunSheetEnded() follows a sheet that
    // never went out.
    m_sheetUp = m_link->send(message);
    return m_sheetUp;
}

void WebWindowClient::endSheet()
{
    // Several paths report the end of the same sheet, such as a closed message and then the exit;
    // the exchange lets the signal out once.
    if (std::exchange(m_sheetUp, false))
        Q_EMIT firstRunSheetEnded();
}

void WebWindowClient::closeThenQuit(std::function<void()> quit)
{
    if (!m_process) {
        quit();
        return;
    }
    // onFinished() calls this after the exit. A process already closing needs no further message,
    // so then storing it is enough.
    m_quitAfterClose = std::move(quit);
    if (m_prepared) {
        endPrepared();
    } else if (!m_closing) {
        m_link->send(windowlink::messageOf(MessageType::close));
        platform::detach(keepAskingWhileClosing(m_processGeneration));
    }
}

void WebWindowClient::expectAnswer(std::chrono::milliseconds timeout)
{
    if (!m_link || !m_link->send(windowlink::messageOf(MessageType::ping)))
        return;
    // Pongs are counted, not matched by content. start() counts the greeting as ping 1, so the
    // first ping sent here is number 2 and is met once m_pingsAnswered reaches 2.
    platform::detach(failUnlessAnswered(++m_pingsSent, timeout));
}

QCoro::Task<> WebWindowClient::failUnlessAnswered(quint64 ping, std::chrono::milliseconds timeout)
{
    QPointer<WebWindowClient> self(this);
    const quint64 process = m_processGeneration;
    co_await m_settings.clock->pauseUnlessGone(timeout, this);
    if (!self || process != m_processGeneration || !m_process || m_failed || m_pingsAnswered >= ping)
        co_return;
    fail(m_greeted ? tr("The Vandril window stopped answering and was closed.")
                   : tr("The Vandril window cannot be shown: its process does not answer."));
}

QCoro::Task<> WebWindowClient::keepAskingWhileClosing(quint64 process)
{
    QPointer<WebWindowClient> self(this);
    while (true) {
        if (m_greeted)
            expectAnswer(kAnswerTimeout);
        co_await m_settings.clock->pauseUnlessGone(kAnswerTimeout, this);
        // A refused close empties m_quitAfterClose, and that ends the loop at its next wake-up.
        // Once the window has closed, the exit grace takes over from the pings.
        if (!self || process != m_processGeneration || !m_process || m_closing || !m_quitAfterClose)
            co_return;
    }
}

void WebWindowClient::fail(const QString& reason)
{
    if (!m_process || std::exchange(m_failed, true))
        return;
    log(QStringLiteral("The web window's process was ended: %1").arg(reason));
    if (m_link) {
        // Possibly from inside the link's own signal: it goes once that returns.
        m_link->disconnect(this);
        m_link.release()->deleteLater();
    }
    // Both flags are settled before the signal below, so a present() called from its handler is
    // remembered and starts a new process after this one exits. A waiting quit is kept and still
    // runs then.
    m_closing = true;
    m_presentAfterExit = false;
    endSheet();
    endAfter(std::chrono::milliseconds(0));
    // A process started ahead of a show fails unseen; the next show tries anew.
    if (m_shown)
        Q_EMIT windowUnavailable(reason);
}

void WebWindowClient::endAfter(std::chrono::milliseconds grace)
{
    platform::detach(endProcess(m_processGeneration, grace));
}

QCoro::Task<> WebWindowClient::endProcess(quint64 process, std::chrono::milliseconds grace)
{
    QPointer<WebWindowClient> self(this);
    // Needed after each pause: the object may be destroyed or the process replaced meanwhile, and
    // a signal must not reach a successor. After a closed message SIGTERM comes at 5 s and SIGKILL
    // at 8 s; after fail(), at 0 s and 3 s.
    const auto gone = [&] { return !self || process != m_processGeneration || !m_process; };
    if (grace > std::chrono::milliseconds(0)) {
        co_await m_settings.clock->pauseUnlessGone(grace, this);
        if (gone())
            co_return;
    }
    m_process->terminate();
    co_await m_settings.clock->pauseUnlessGone(kKillGrace, this);
    if (gone())
        co_return;
    log(QStringLiteral("The web window's process did not end after SIGTERM; killing it"));
    m_process->kill();
}

bool WebWindowClient::start()
{
    QString why;
    std::optional<platform::ChildChannel> channel = platform::openChildChannel(&why);
    if (!channel) {
        log(QStringLiteral("cannot open the web window's channel: %1").arg(why));
        return false;
    }
    // From here on, waits begun for an earlier process find a stale number and give up.
    ++m_processGeneration;
    m_greeted = false;
    m_shown = false;
    m_failed = false;
    // The greeting answers a first ping of its own.
    m_pingsSent = 1;
    m_pingsAnswered = 0;
    m_process = new QProcess(this);
    m_process->setProgram(m_settings.program);
    m_process->setArguments({QStringLiteral("--socket-fd"), QString::number(platform::kChildChannelDescriptor),
                             QStringLiteral("--profile"), m_settings.profileFolder, QStringLiteral("--downloads"),
                             m_settings.downloadsFolder});
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->setInputChannelMode(QProcess::ForwardedInputChannel);
    m_process->setChildProcessModifier(platform::childSetup(channel->childEnd));
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        onFinished(exitCode, status == QProcess::CrashExit);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess emits finished after a crash but not when the program never started, so only
        // that case needs the cleanup called by hand.
        if (error != QProcess::FailedToStart)
            return;
        log(QStringLiteral("cannot start the web window: %1").arg(m_process->errorString()));
        m_closing = true;
        onFinished(0, false);
    });
    m_link = std::make_unique<windowlink::WindowLink>(channel->parentEnd, windowlink::Sender::window,
                                                      [this](const QString& line) { log(line); });
    connect(m_link.get(), &windowlink::WindowLink::received, this, &WebWindowClient::onMessage);
    connect(m_link.get(), &windowlink::WindowLink::broken, this, [this] {
        const QString version = m_link ? m_link->peerVersion() : QString();
        fail(version.isEmpty()
                 ? tr("The Vandril window was closed: its process sent messages that cannot be read.")
                 : tr("The Vandril window cannot be shown: its program %1 belongs to another version of Vandril "
                      "(window channel version %2, this one speaks %3). Reinstall Vandril.")
                       .arg(m_settings.program, version)
                       .arg(windowlink::kVersion));
    });
    m_process->start();
    // The child has its own copy after the fork. An end kept open here would stop the channel from
    // reading as closed when the child exits.
    platform::closeChildEnd(*channel);
    // A failed start can be reported from inside start() above, in which case onFinished() has
    // already cleared the process and the link.
    if (!m_process)
        return false;
    // Sent before start() returns, so the state goes ahead of the present message that present()
    // sends next.
    sendState();
    platform::detach(failUnlessAnswered(1, kGreetingTimeout));
    return true;
}

void WebWindowClient::sendState()
{
    if (!m_link)
        return;
    Message message = windowlink::messageOf(MessageType::state);
    message.state.serverURL = m_appSettings.serverURL();
    message.state.running = m_controller.state().running;
    message.state.working = m_controller.state().working;
    message.state.trayShown = !m_settings.trayShown || m_settings.trayShown();
    message.state.zoomKey = webapp::zoomPreferenceKey(message.state.serverURL);
    if (m_settings.preferences && !message.state.zoomKey.isEmpty()) {
        bool ok = false;
        const double zoom = m_settings.preferences->value(message.state.zoomKey).toDouble(&ok);
        // A server with no stored zoom, or one that is not a number, leaves the message's zoom as
        // it was made.
        if (ok)
            message.state.zoom = zoom;
    }
    m_link->send(message);
}

std::optional<ServiceAction> requestedAction(MessageType type)
{
    switch (type) {
    case MessageType::openInBrowser:
        return ServiceAction::openInBrowser;
    case MessageType::viewLogs:
        return ServiceAction::viewLogs;
    case MessageType::startService:
        return ServiceAction::startService;
    default:
        return std::nullopt;
    }
}

void WebWindowClient::onMessage(const Message& message)
{
    switch (message.type) {
    case MessageType::hello:
        m_greeted = true;
        // The greeting is the answer to the first ping.
        [[fallthrough]];
    case MessageType::pong:
        // The cap keeps a surplus pong from counting in advance: with 2 sent and 2 answered it
        // stays at 2, and ping 3 still needs its own answer.
        m_pingsAnswered = std::min(m_pingsAnswered + 1, m_pingsSent);
        Q_EMIT processAnswered();
        break;
    case MessageType::openInBrowser:
    case MessageType::viewLogs:
    case MessageType::startService:
        if (const auto action = requestedAction(message.type))
            Q_EMIT requested(*action);
        break;
    case MessageType::setZoom:
        if (!m_settings.preferences)
            break;
        // A message without a zoom removes the stored entry, so later states carry none for that
        // server.
        if (message.zoom)
            m_settings.preferences->setValue(message.zoomKey, *message.zoom);
        else
            m_settings.preferences->remove(message.zoomKey);
        break;
    case MessageType::gotIt:
        endSheet();
        break;
    case MessageType::closed:
        m_closing = true;
        endSheet();
        endAfter(kExitGrace);
        break;
    case MessageType::closeRefused:
        m_quitAfterClose = {};
        break;
    default:
        break;
    }
}

void WebWindowClient::onFinished(int exitCode, bool crashed)
{
    // A second call for the same process finds nothing left to clean up.
    if (!m_process)
        return;
    if (!m_failed && (crashed || (!m_closing && exitCode != 0))) {
        log(crashed ? QStringLiteral("The web window's process ended unexpectedly (crashed)")
                    : QStringLiteral("The web window's process ended unexpectedly (status %1)").arg(exitCode));
    }
    m_link.reset();
    m_process->disconnect(this);
    // This can run inside the process's own signal, so deletion waits for the event loop. The
    // members are reset before the signals below, so their handlers see no process.
    m_process->deleteLater();
    m_process = nullptr;
    m_closing = false;
    m_prepared = false;
    endSheet();
    Q_EMIT processEnded();
    // A waiting quit wins over a waiting present. It is moved out before the call, so it cannot
    // run twice.
    if (m_quitAfterClose) {
        std::exchange(m_quitAfterClose, {})();
        return;
    }
    if (std::exchange(m_presentAfterExit, false))
        present();
}

void WebWindowClient::log(const QString& line) const
{
    if (m_settings.logger)
        m_settings.logger->error(line);
    else
        qWarning("%s", qPrintable(line));
}

} // namespace vandril::app
