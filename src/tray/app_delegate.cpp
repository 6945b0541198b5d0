#include "tray/app_delegate.h"
#include "shared/system_platform.h"
#include "shared/window_fit.h"

#include "shared/app_settings.h"
#include "tray/log_viewer_content.h"
#include "tray/log_viewer_window_controller.h"
#include "shared/menu_bar_icon.h"
#include "tray/panel_presenter.h"
#include "tray/service_actions.h"
#include "tray/tray_icon.h"
#include "tray/tray_status.h"
#include "tray/web_window_client.h"
#include "firstrun/first_run_controller.h"
#include "menubar/menu_bar_view.h"
#include "menubar/panel_window.h"
#include "menubar/removal_alert.h"
#include "menubar/status_icon.h"
#include "platform/bundle_info.h"
#include "platform/clock.h"
#include "platform/desktop_notifier.h"
#include "platform/detach.h"
#include "platform/file_manager.h"
#include "platform/file_watcher.h"
#include "platform/graphical_session.h"
#include "platform/network_http_client.h"
#include "platform/logger.h"
#include "platform/open_url.h"
#include "platform/login_item.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"
#include "platform/tools.h"
#include "platform/tray_activation.h"
#include "platform/tray_hosts.h"
#include "platform/user_environment.h"
#include "service/service_controller.h"
#include "updates/feed_updater.h"
#include "updates/update_controller.h"
#include "updates/update_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <tuple>

namespace vandril::app {

namespace {

// Asks the user for a server executable; nullopt when cancelled.
std::optional<QString> pickServerExecutable()
{
    QFileDialog dialog(nullptr,
                       QCoreApplication::translate("vandril::app::AppDelegate", "Select the Vandril Server Binary"));
    // Qt's own dialog, so that the explanation can sit above the file list.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QCoreApplication::translate("vandril::app::AppDelegate", "Install"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message = new QLabel(
            QCoreApplication::translate("vandril::app::AppDelegate",
                                        "Choose the Vandril server executable to run as a background service."),
            &dialog);
        message->setWordWrap(true);
        // Move the existing rows down one and put the message on top.
        QList<std::tuple<QLayoutItem*, int, int, int, int>> items;
        while (grid->count() > 0) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
            items.append({grid->takeAt(0), row + 1, column, rowSpan, columnSpan});
        }
        grid->addWidget(message, 0, 0, 1, -1);
        for (const auto& [item, row, column, rowSpan, columnSpan] : items)
            grid->addItem(item, row, column, rowSpan, columnSpan);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

AppDelegate::AppDelegate(QString runtimeFolder, platform::SessionBusReach sessionBus, QObject* parent)
    : QObject(parent)
    , m_platform(std::make_unique<SystemPlatform>(service::LaunchctlClient::InProcessList{}, sessionBus.address))
    , m_updatePresenter(std::make_unique<updates::DialogUpdatePresenter>())
{
    service::ServiceEnvironment environment = m_platform->serviceEnvironment();

    m_settings = std::make_unique<AppSettings>(m_platform->preferences);
    m_serviceController = std::make_unique<service::ServiceController>(environment);
    service::ServiceController* controller = m_serviceController.get();
    AppSettings* settings = m_settings.get();
    settings->followService(controller->state());
    connect(controller, &service::ServiceController::stateChanged, settings, &AppSettings::followService);
    connect(settings, &AppSettings::written, controller, &service::ServiceController::noteSettingsSaved);
    // The controller says what happened; what to show is decided here.
    connect(controller, &service::ServiceController::installed, this, &AppDelegate::presentAppWindow);
    connect(controller, &service::ServiceController::serverExecutableNeeded, this, [this] {
        const std::optional<QString> executable = pickServerExecutable();
        if (!executable || executable->isEmpty())
            return;
        auto install = [](QPointer<service::ServiceController> controller, QString path) -> QCoro::Task<> {
            if (controller)
                [[maybe_unused]] auto ignored = co_await controller->install(std::move(path));
        };
        platform::detach(install(QPointer<service::ServiceController>(m_serviceController.get()), *executable));
    });
    connect(controller, &service::ServiceController::launchSequenceFinished, this, [this](bool restartMarker) {
        if (opensWindowAtLaunch(restartMarker, m_settings->openWindowAtLaunch(), m_settings->firstRunCompleted()))
            presentAppWindow();
    });
    m_fileManager = std::make_unique<platform::DesktopFileManager>();
    m_logViewer = std::make_unique<LogViewerWindowController>(
        [this] {
            return makeLogViewerContent(*m_serviceController, {*m_fileManager, m_platform->processRunner,
                                                               m_platform->logger, m_platform->clock});
        }, m_platform->preferences);
    WebWindowSettings windows;
    windows.program = platform::ToolPaths::forBundle(m_serviceController->bundle()).webWindow;
    windows.profileFolder = QDir(m_serviceController->paths().defaultDataFolder).filePath(QStringLiteral("WebProfile"));
    windows.downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    windows.trayShown = [this] { return m_presenter && m_presenter->home() == PanelHome::Tray; };
    windows.preferences = &m_platform->preferences;
    windows.logger = &m_platform->logger;
    windows.clock = &m_platform->clock;
    m_webWindow = std::make_unique<WebWindowClient>(*m_serviceController, *settings, windows);
    firstrun::FirstRunEnvironment firstRun;
    firstRun.isCompleted = [settings] { return settings->firstRunCompleted(); };
    firstRun.markCompleted = [settings] { return settings->markFirstRunCompleted(); };
    firstRun.showSheet = [this](bool serverReady) {
        m_questions.showSheet([this, serverReady] {
            if (!m_webWindow->showFirstRunSheet(serverReady))
                m_presenter->holdWindow(false);
        });
    };
    if (!runtimeFolder.isEmpty())
        firstRun.sessionMarker = runtimeFolder + QStringLiteral("/vandril-first-run-shown");
    m_firstRunController = std::make_unique<firstrun::FirstRunController>(firstRun);
    buildTray(sessionBus.answers);
}

AppDelegate::~AppDelegate() = default;

updates::UpdateController& AppDelegate::updateController()
{
    if (m_updateController)
        return *m_updateController;

    updates::UpdateEnvironment environment;
    // The delegate lives for the whole run, but the provider must not be the
    // thing that keeps it alive or outlives it unnoticed.
    environment.serverURL = [self = QPointer<AppDelegate>(this)] {
        return self ? self->m_settings->serverURL() : QUrl(QString(service::kDefaultServerURL));
    };
    environment.dataDirectory = [self = QPointer<AppDelegate>(this)] {
        return self ? self->m_serviceController->state().dataDirectory : QString();
    };
    const platform::BundleInfo bundle = m_serviceController->bundle();
    // The network stack is loaded with the updater, not at launch.
    m_feedHttp = std::make_unique<platform::NetworkHttpClient>();
    platform::HttpClient* http = m_feedHttp.get();
    platform::Clock* clock = &m_platform->clock;
    updates::UpdatePresenter* presenter = m_updatePresenter.get();
    environment.makeUpdater = [bundle, http, clock, presenter](updates::UpdaterDelegate& delegate) {
        updates::FeedUpdaterSettings settings;
        settings.currentVersion = bundle.version;
        settings.currentShortVersion = bundle.shortVersion;
        return std::make_unique<updates::FeedUpdater>(delegate, http, clock, presenter, settings);
    };
    // Not one of the application's own "vandril." keys: an administrator's
    // override, ignored unless it is a plain host name with an optional port.
    const QString configuredHost =
        m_platform->preferences.string(QString(updates::kFeedHostPreferenceKey)).value_or(QString());
    environment.feedHost = updates::validFeedHost(configuredHost).value_or(QString(updates::kDefaultFeedHost));
    environment.http = http;
    environment.clock = &m_platform->clock;
    m_updateController = std::make_unique<updates::UpdateController>(std::move(environment));
    return *m_updateController;
}

// The web-app window, and on it the first-run sheet when that is still due.
void AppDelegate::presentAppWindow()
{
    m_webWindow->present();
    const bool greeted = m_firstRunController->hasStarted();
    platform::detach(m_firstRunController->present(*m_serviceController));
    // The sheet asks; the panel's window waits until it has been answered.
    if (!greeted && m_firstRunController->hasStarted())
        m_presenter->holdWindow(true);
}

void AppDelegate::tellWindowUnavailable(const QString& reason)
{
    auto tell = [](QPointer<AppDelegate> self, QString reason) -> QCoro::Task<> {
        const platform::DesktopNotice notice{tr("Vandril window"), reason, {}};
        const bool delivered = co_await self->m_notifier->notify(notice);
        if (!self || delivered)
            co_return;
        auto* box = new QMessageBox(QMessageBox::Warning, notice.summary, reason, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAccessibleName(notice.summary);
        box->open();
    };
    platform::detach(tell(QPointer<AppDelegate>(this), reason));
}

void AppDelegate::buildTray(bool sessionBusAnswers)
{
    // The actions are built at start-up, and building them creates the
    // update controller: the server can steer updates from launch on,
    // whether or not the user ever opens the panel.
    updates::UpdateController& updater = updateController();
    ActionEnvironment actions;
    actions.serverURL = [this] { return m_settings->serverURL(); };
    actions.openURL = platform::openURLWithSystem;
    actions.showLogViewer = [this] { m_logViewer->show(); };
    actions.checkForUpdates = [&updater] { updater.checkForUpdates(); };
    // An open page is asked first: its unsaved work may keep the app running.
    actions.quit = [this] { m_webWindow->closeThenQuit([] { QCoreApplication::quit(); }); };
    // Over the panel's window when asked from there; a first-run sheet due
    // meanwhile waits for the answer.
    actions.confirmRemoval = [this](std::function<void(bool)> done) {
        m_questions.alertOpened();
        menubar::showRemovalAlert(m_presenter->shownWindow(), [this, done = std::move(done)](bool remove) {
            done(remove);
            m_questions.alertAnswered();
        });
    };
    m_actions = std::make_unique<ServiceActions>(*m_serviceController, std::move(actions));
    connect(m_webWindow.get(), &WebWindowClient::requested, m_actions.get(), &ServiceActions::perform);

    menubar::HeaderFacts panelEnvironment;
#ifdef Q_OS_MACOS
    panelEnvironment.appIcon = menuBarIcon();
#else
    panelEnvironment.appIcon = menubar::serviceMarkIcon(std::nullopt);
#endif
    panelEnvironment.shortVersion = m_platform->bundle.shortVersion;
    panelEnvironment.buildVersion = m_platform->bundle.version;
    if (m_platform->manager)
        panelEnvironment.serviceManagerName = m_platform->manager->name();
    // Built the first time the panel is shown.
    const auto makePanelView = [this, panelEnvironment] {
        auto* view = new menubar::MenuBarView(m_serviceController->state(), m_actions->panelActions(),
                                              m_platform->clock, panelEnvironment);
        connect(m_serviceController.get(), &service::ServiceController::stateChanged, view,
                &menubar::MenuBarView::showState);
        view->setServerAddress(m_settings->serverURLString());
        connect(m_settings.get(), &AppSettings::serverURLStringChanged, view, &menubar::MenuBarView::setServerAddress);
        return view;
    };

    // For desktops that only show a menu: the panel's actions, and ours, the
    // way back to the window once it is closed.
    m_trayMenu = std::make_unique<QMenu>();
    // Some trays open the menu on a single click and never tell the icon
    // (GNOME's), and a keyboard reaches only the menu: the panel is its
    // first entry.
    auto* openPanel = new QAction(tr("Open Panel"), m_trayMenu.get());
    openPanel->setObjectName(QStringLiteral("openPanel"));
    connect(openPanel, &QAction::triggered, this, &AppDelegate::presentPanel);
    auto* openWindow = new QAction(tr("Open Vandril"), m_trayMenu.get());
    openWindow->setObjectName(QStringLiteral("openAppWindow"));
    connect(openWindow, &QAction::triggered, this, &AppDelegate::presentAppWindow);
    m_actions->fillMenu(*m_trayMenu, openPanel, openWindow);
    // "Open Vandril" is likely next: the window's process starts meanwhile.
    connect(m_trayMenu.get(), &QMenu::aboutToShow, m_webWindow.get(), &WebWindowClient::prepare);

    // The package installs the icon in the hicolor theme under the desktop
    // entry's name; from the bundle the notices carry the picture.
    const QString appId = QStringLiteral("com.vandril.app");
    constexpr int kNoticeIconSize = 64;
    // Qt's shared connection to a bus that does not answer blocks this
    // thread for a minute and more at its first use; without it the notices
    // fall back to the tray's own ways and the icon to the X11 tray.
    const QDBusConnection bus =
        sessionBusAnswers ? QDBusConnection::sessionBus() : QDBusConnection(QStringLiteral("vandril-no-session-bus"));
    m_notifier = std::make_unique<platform::FreedesktopNotifier>(
        bus, platform::NoticeIcon{appId, appIconImage(kNoticeIconSize), {}}, appId);
    connect(m_notifier.get(), &platform::DesktopNotifier::actionInvoked, this, &AppDelegate::onNoticeAction);
    connect(m_webWindow.get(), &WebWindowClient::windowUnavailable, this, &AppDelegate::tellWindowUnavailable);
    // The theme's symbolic icons, where the package put them and the tray
    // paints them in its bar's colours.
    const bool tinted = traysTintSymbolicIcons(platform::currentDesktop());
    m_trayStatus =
        std::make_unique<TrayStatus>(*m_serviceController, *m_notifier, m_platform->clock,
                                     [tinted](const QString& name) { return tinted && QIcon::hasThemeIcon(name); });
    // Neither QSystemTrayIcon::isSystemTrayAvailable() nor an icon may be
    // asked for before a tray is there: Qt decides at the first of them
    // whether the icon goes to a StatusNotifierItem host and never looks
    // again, so an application started before its desktop's tray would
    // never reach it.
    m_trayHosts = std::make_unique<platform::StatusNotifierHostWatcher>(bus);
    m_trayActivations = std::make_unique<platform::TrayActivationWatch>();
    m_presenter = std::make_unique<PanelPresenter>(
        makePanelView, [this]() -> QSystemTrayIcon& { return trayIcon(); },
        [this] { return trayReachable(m_trayIconKind, trayHosts()); },
        [this] { return m_trayActivations->lastRequested(); }, panelPlacement(QGuiApplication::platformName()),
        drawsOwnFrame(QGuiApplication::platformName(), platform::currentDesktop(), platform::toolkitTitleBarsOff())
            ? menubar::PanelFrame::Own
            : menubar::PanelFrame::Desktop,
        m_platform->clock);
    connect(m_trayHosts.get(), &platform::StatusNotifierHostWatcher::changed, m_presenter.get(),
            &PanelPresenter::recheck);
    connect(m_webWindow.get(), &WebWindowClient::firstRunSheetEnded, m_presenter.get(),
            [presenter = m_presenter.get()] { presenter->holdWindow(false); });
    m_presenter->start();
}

QSystemTrayIcon& AppDelegate::trayIcon()
{
    if (m_trayIcon)
        return *m_trayIcon;
    m_trayIconKind = iconKindFor(trayHosts());
    m_trayIcon = std::make_unique<QSystemTrayIcon>();
    m_trayIcon->setContextMenu(m_trayMenu.get());
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A second click soon after the first arrives as a double click: it
        // closes the panel the first one opened, now that the panel is a
        // window of its own and no longer catches that click itself.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        m_presenter->toggleFromTray();
        // The panel opens on "Open Vandril": its window's process starts
        // meanwhile, as for the tray's menu.
        if (m_presenter->panelVisible())
            m_webWindow->prepare();
    });
    connect(m_trayIcon.get(), &QSystemTrayIcon::messageClicked, this, &AppDelegate::presentPanel);
    m_trayStatus->attachIcon(*m_trayIcon);
    return *m_trayIcon;
}

TrayHosts AppDelegate::trayHosts() const
{
    return {m_trayHosts->hostRegistered(), platform::xembedTrayPresent()};
}

void AppDelegate::onNoticeAction(const QString& key)
{
    if (key == kOpenPanelAction)
        presentPanel();
    else if (key == kViewLogsAction)
        m_logViewer->show();
}

void AppDelegate::presentPanel()
{
    m_presenter->present();
}

} // namespace vandril::app
