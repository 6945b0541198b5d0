#include "tray/tray_status.h"

#include "tray/tray_icon.h"
#include "shared/menu_bar_icon.h"
#include "menubar/panel_rules.h"
#include "menubar/status_icon.h"
#include "platform/clock.h"
#include "platform/desktop_notifier.h"
#include "platform/detach.h"
#include "service/server_exit.h"
#include "service/service_controller.h"
#include "service/stop_request.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace vandril::app {

namespace {

// An error line older than this is from an earlier run, not this stop.
constexpr qint64 kFreshErrorSeconds = 120;
// A line that fits a notice.
constexpr qsizetype kNoticeLineCharacters = 200;
// A stop asked for longer ago than this is not the one seen now: a stop
// ends within seconds.
constexpr qint64 kStopRequestSeconds = 60;

// On an XEmbed tray the icon is a window of Qt's own, titled after the
// application: what a screen reader reads of it. It says the state too.
void nameIconWindows(const QString& text)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys")) {
            window->setWindowTitle(text);
            window->setAccessibleName(text);
        }
    }
}

} // namespace

TrayStatus::TrayStatus(service::ServiceController& controller, platform::DesktopNotifier& notifier,
                       const platform::Clock& clock, std::function<bool(const QString&)> iconNamed, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_notifier(notifier)
    , m_clock(clock)
    , m_iconNamed(std::move(iconNamed))
{
    // The stop decision reads edges (running, then not), which every change
    // of the state brings.
    connect(&controller, &service::ServiceController::stateChanged, this, &TrayStatus::onServiceChanged);
    m_memory.wasRunning = controller.state().running;
}

void TrayStatus::attachIcon(QSystemTrayIcon& trayIcon)
{
    m_trayIcon = &trayIcon;
    m_shownLook.reset();
    m_shownToolTip.clear();
    render();
    // The icon's window exists once the icon is shown, after this.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TrayStatus>(this)] {
            if (self)
                nameIconWindows(self->m_shownToolTip);
        },
        Qt::QueuedConnection);
}

void TrayStatus::onServiceChanged()
{
    render();
    const service::ServiceState& state = m_controller.state();
    ServiceSample sample{m_clock.now(), state.installed, state.running, state.working, state.managerAnswers};
    // Looked up only where it can matter: a stop seen by a tray that saw the run.
    if (m_memory.wasRunning && !state.running) {
        sample.stopRequested =
            service::stopRequestedSince(m_controller.paths(), m_clock.wallNow().addSecs(-kStopRequestSeconds));
    }
    const StopNoticeStep step = decideStopNotice(m_memory, sample);
    m_memory = step.memory;
    if (step.notify)
        sendStopNotice();
}

void TrayStatus::render()
{
    if (!m_trayIcon)
        return;
    const service::ServiceState& state = m_controller.state();
    // A server the manager cannot tell about gets the look of trouble, not of health.
    const menubar::ServiceLook look =
        menubar::serviceLook(state.working, state.running, state.lastError, state.responding && state.managerAnswers);
    if (m_shownLook != static_cast<int>(look)) {
        m_shownLook = static_cast<int>(look);
#ifdef Q_OS_MACOS
        // The menu bar tints a template image for its own appearance.
        m_trayIcon->setIcon(menuBarIcon());
#else
        m_trayIcon->setIcon(trayIcon(look, m_iconNamed));
#endif
    }
    const QString toolTip = menubar::trayToolTip(state);
    if (toolTip != m_shownToolTip) {
        m_shownToolTip = toolTip;
        m_trayIcon->setToolTip(toolTip);
        nameIconWindows(toolTip);
    }
}

void TrayStatus::sendStopNotice()
{
    platform::detach(notify(QPointer<TrayStatus>(this)));
}

QCoro::Task<> TrayStatus::notify(QPointer<TrayStatus> self)
{
    // What the service manager still knows of the job says why it stopped.
    const service::ServiceManagerPointer manager = self->m_controller.serviceManager();
    const service::JobState job = co_await manager->state();
    // Nothing known of the job: the stop itself is not known either.
    if (!self || job.unanswered)
        co_return;
    const QString why = describeStop(job.loaded, job.lastWaitStatus);
    const QString errorLine =
        service::lastErrorLine(self->m_controller.paths().standardError,
                               service::OutputSince::writtenAfter(self->m_clock.wallNow().addSecs(-kFreshErrorSeconds)),
                               kNoticeLineCharacters);
    platform::DesktopNotice notice{
        tr("Vandril server stopped"),
        stopNoticeText(why, errorLine),
        {{kOpenPanelAction.toString(), tr("Open Panel")}, {kViewLogsAction.toString(), tr("View Logs")}}};
    const bool delivered = co_await self->m_notifier.notify(notice);
    if (!self || delivered)
        co_return;
    // No notification service: the tray's own balloon, whose click opens
    // the panel.
    if (self->m_trayIcon)
        self->m_trayIcon->showMessage(notice.summary, notice.body, QSystemTrayIcon::Warning);
    else
        qWarning("vandril-companion: %s: %s", qUtf8Printable(notice.summary), qUtf8Printable(notice.body));
}

} // namespace vandril::app
