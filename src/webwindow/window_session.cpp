#include "webwindow/window_session.h"

#include "firstrun/first_run_sheet.h"
#include "platform/graphical_session.h"
#include "platform/logger.h"
#include "platform/open_url.h"
#include "platform/tray_hosts.h"
#include "shared/menu_bar_icon.h"
#include "shared/window_fit.h"
#include "webapp/popup_window.h"
#include "webwindow/app_window_controller.h"
#include "windowlink/window_link.h"

#include <QDBusConnection>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace vandril::webwindow {

using windowlink::Message;
using windowlink::MessageType;

WindowSession::WindowSession(qintptr socketDescriptor, WindowSessionSettings settings, platform::Logger* logger,
                             QObject* parent)
    : QObject(parent)
    , m_logger(logger)
    , m_service([this] { m_link->send(windowlink::messageOf(MessageType::startService)); })
    , m_zoom([this](const QString& key, std::optional<double> zoom) {
        Message message = windowlink::messageOf(MessageType::setZoom);
        message.zoomKey = key;
        message.zoom = zoom;
        m_link->send(message);
    })
    , m_freeAreas(settings.desktopBus.value_or(QDBusConnection::sessionBus()))
{
    m_link = std::make_unique<windowlink::WindowLink>(socketDescriptor, windowlink::Sender::tray,
                                                      [this](const QString& line) { log(line); });

    AppWindowController::Environment windows;
    windows.profileFolder = settings.profileFolder;
    windows.openURL = platform::openURLWithSystem;
    windows.clock = &m_clock;
    windows.preferences = &m_zoom;
    windows.logger = m_logger;
    windows.downloads.folder = settings.downloadsFolder;
    windows.downloads.logger = m_logger;
    windows.freeArea = [this](const QScreen& screen) {
        const QRect area =
            app::freeAreaOf(screen.geometry(), screen.availableGeometry(), m_freeAreas.freeArea(screen.name()));
        // Panels move: the next window goes by what the shell says then.
        m_freeAreas.ask({screen.name()});
        return area;
    };
    // Asked now, so that the answers are in before the first window opens.
    QStringList screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->name());
    m_firstAnswersDue = screens.size();
    connect(&m_freeAreas, &platform::DesktopFreeAreas::answered, this, [this] {
        if (m_firstAnswersDue == 0 || --m_firstAnswersDue > 0)
            return;
        for (const Message& held : std::exchange(m_held, {}))
            onMessage(held);
    });
    m_freeAreas.ask(screens);
    connect(qApp, &QGuiApplication::screenAdded, this,
            [this](const QScreen* screen) { m_freeAreas.ask({screen->name()}); });
    if (settings.askSavePath) {
        windows.downloads.askSavePath = [](QWidget* parent, const QString& proposed) {
            // Qt's dialog asks before replacing a file the user picked.
            return QFileDialog::getSaveFileName(parent, WindowSession::tr("Save Download"), proposed);
        };
    }
    m_windows = std::make_unique<AppWindowController>(windows);
    connect(m_windows.get(), &AppWindowController::windowClosed, this, &WindowSession::endWhenNothingIsOpen);
    connect(m_windows.get(), &AppWindowController::closeRefused, this,
            [this] { m_link->send(windowlink::messageOf(MessageType::closeRefused)); });

    connect(m_link.get(), &windowlink::WindowLink::received, this, &WindowSession::receive);
    connect(m_link.get(), &windowlink::WindowLink::disconnected, this, [this] {
        // The tray process is gone: no window outlives it.
        if (!std::exchange(m_finished, true))
            Q_EMIT finished();
    });
    // The engine starts while the tray decides what to show; the tray may
    // start this process ahead of the user's "Open Vandril".
    QMetaObject::invokeMethod(m_windows.get(), [windows = m_windows.get()] { windows->prepare(); }, Qt::QueuedConnection);
    if (!m_link->send(windowlink::messageOf(MessageType::hello))) {
        // Told after the constructor, so that a caller can connect first.
        QMetaObject::invokeMethod(this, [this] {
            if (!std::exchange(m_finished, true))
                Q_EMIT finished();
        }, Qt::QueuedConnection);
    }
}

// The windows go before the link their pages report through.
WindowSession::~WindowSession()
{
    m_windows.reset();
}

void WindowSession::receive(const Message& message)
{
    if (m_firstAnswersDue > 0)
        m_held.append(message);
    else
        onMessage(message);
}

void WindowSession::onMessage(const Message& message)
{
    switch (message.type) {
    case MessageType::state:
        m_trayShown = message.state.trayShown;
        if (!message.state.zoomKey.isEmpty())
            m_zoom.remember(message.state.zoomKey, message.state.zoom);
        m_service.setState({message.state.serverURL, message.state.running, message.state.working});
        // The sheet says what the page behind it says.
        if (m_sheetView)
            m_sheetView->showService(message.state.running, message.state.working);
        break;
    case MessageType::present:
        m_windows->show(m_service);
        break;
    case MessageType::firstRunSheet:
        showSheet(message.serverReady);
        break;
    case MessageType::close:
        // The app is quitting: the page's own windows go with it.
        m_quitting = true;
        // Without a window (started ahead of a show) nothing else ends it.
        m_windows->closeThenQuit([this] { endWhenNothingIsOpen(); });
        break;
    default:
        break;
    }
}

// The windows the page opened outlive the main window, as they did when
// they lived in the tray process: the process ends with the last of them.
void WindowSession::endWhenNothingIsOpen()
{
    if (m_finished || m_windows->window())
        return;
    const QList<webapp::PopupWindow*> popups = m_windows->popups();
    if (!m_quitting && !popups.isEmpty()) {
        // Queued: while `destroyed` is emitted the popup is still listed.
        for (webapp::PopupWindow* popup : popups)
            connect(popup, &QObject::destroyed, this, &WindowSession::endWhenNothingIsOpen,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return;
    }
    m_link->send(windowlink::messageOf(MessageType::closed));
    m_link->flush();
    m_finished = true;
    Q_EMIT finished();
}

void WindowSession::showSheet(bool serverReady)
{
    firstrun::FirstRunSheetContent content;
    content.serverReady = serverReady;
    content.serverAddress = m_service.serverURL().toString();
    content.menuBarIcon = app::menuBarIcon();
    content.trayShown = m_trayShown;
    content.ownFrame = app::drawsOwnFrame(QGuiApplication::platformName(), platform::currentDesktop(),
                                          platform::toolkitTitleBarsOff());
    firstrun::FirstRunViewActions actions;
    actions.openInBrowser = [this] { m_link->send(windowlink::messageOf(MessageType::openInBrowser)); };
    actions.viewLogs = [this] { m_link->send(windowlink::messageOf(MessageType::viewLogs)); };
    QDialog* sheet = firstrun::attachFirstRunSheet(m_windows->window(), content, std::move(actions));
    // However the sheet goes, its buttons or the desktop's close: the tray
    // holds back its own windows while it is up.
    if (sheet) {
        connect(sheet, &QDialog::finished, this, [this] { m_link->send(windowlink::messageOf(MessageType::gotIt)); });
    } else {
        m_link->send(windowlink::messageOf(MessageType::gotIt));
    }
    m_sheetView = sheet ? sheet->findChild<firstrun::FirstRunView*>() : nullptr;
    if (m_sheetView)
        m_sheetView->showService(m_service.isRunning(), m_service.isWorking());
}

void WindowSession::log(const QString& line) const
{
    if (m_logger)
        m_logger->error(line);
    else
        qWarning("%s", qPrintable(line));
}

} // namespace vandril::webwindow
