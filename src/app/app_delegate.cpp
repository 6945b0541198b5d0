/*
 * Assembles the tray application: it creates the platform services, passes them to the service
 * controller and the update controller, and builds the panel, the tray icon and its menu on top.
 * Clicking the icon toggles the panel, while most menu entries call the panel view's own methods,
 * so both routes run the same code. Changes come back as signals from the service controller,
 * which refresh the menu. Construction order matters: the services come first, then the service
 * controller and log viewer, and the tray last, because building it already uses them.
 */
#include "app/app_delegate.h"

#include "app/log_viewer_content.h"
#include "app/log_viewer_window_controller.h"
#include "app/menu_bar_icon.h"
#include "menubar/menu_bar_panel.h"
#include "menubar/menu_bar_view.h"
#include "platform/bundle_info.h"
#include "platform/file_manager.h"
#include "platform/file_watcher.h"
#include "platform/http_client.h"
#include "platform/logger.h"
#include "platform/login_item.h"
#include "platform/pauser.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"
#include "platform/tools.h"
#include "platform/user_environment.h"
#include "service/service_controller.h"
#include "updates/feed_updater.h"
#include "updates/update_controller.h"
#include "updates/update_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <tuple>

namespace vandril::app {

// The services made here are owned by this object and handed on as raw pointers, so they must
// outlive the controllers that receive them. The application object must already exist, since the
// login item asks it for the executable's path.
AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , m_preferences(std::make_unique<platform::SettingsPreferences>())
    , m_logger(std::make_unique<platform::SystemLogger>())
    , m_processRunner(std::make_unique<platform::SystemProcessRunner>())
    , m_http(std::make_unique<platform::NetworkHttpClient>())
    , m_pauser(std::make_unique<platform::TimerPauser>())
    , m_fileWatcher(std::make_unique<platform::SystemFileWatcher>())
    , m_updatePresenter(std::make_unique<updates::DialogUpdatePresenter>())
{
    const auto user = platform::UserEnvironment::current();
    const auto bundle = platform::BundleInfo::current();
    // The login item gets the path of the running executable.
    m_loginItem = std::make_unique<platform::XdgAutostartLoginItem>(
        platform::XdgAutostartLoginItem::defaultAutostartFolder(user.home), QCoreApplication::applicationFilePath());

    service::ServiceEnvironment environment;
    environment.user = user;
    environment.bundle = bundle;
    environment.tools = platform::ToolPaths::forBundle(bundle);
    environment.preferences = m_preferences.get();
    environment.logger = m_logger.get();
    environment.processRunner = m_processRunner.get();
    environment.http = m_http.get();
    environment.pauser = m_pauser.get();
    environment.fileWatcher = m_fileWatcher.get();
    environment.loginItem = m_loginItem.get();

    service::ServiceHooks hooks;
    // Asks the user for the server executable, blocking in a modal dialog. Cancelling gives
    // nullopt, which the caller must tell apart from a path.
    hooks.pickServerExecutable = []() -> std::optional<QString> {
        QFileDialog dialog(nullptr, QStringLiteral("Select the Vandril Server Binary"));
        // Qt's own dialog, so that the explanation can sit above the file list.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Install"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog lays itself out in a grid. Should the layout be of another kind, the
        // explanation is left out and the dialog still works.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* message = new QLabel(
                QStringLiteral("Choose the Vandril server executable to run as a background service."), &dialog);
            message->setWordWrap(true);
            // Move the existing rows down one and put the message on top.
            QList<std::tuple<QLayoutItem*, int, int, int, int>> items;
            // Every item is taken out before any goes back; adding them inside this loop would
            // keep the count from reaching zero. Index 0 is used each time because the rest move
            // up.
            while (grid->count() > 0) {
                int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                // Read before takeAt(), after which the grid no longer knows the position. An item
                // at row 2, column 1 is put back at row 3, column 1, with its spans unchanged.
                grid->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
                items.append({grid->takeAt(0), row + 1, column, rowSpan, columnSpan});
            }
            // A column span of -1 stretches the message to the grid's right edge, however many
            // columns there are.
            grid->addWidget(message, 0, 0, 1, -1);
            // takeAt() handed the items to this code; addItem() gives them back to the grid, so
            // none is leaked.
            for (const auto& [item, row, column, rowSpan, columnSpan] : items)
                grid->addItem(item, row, column, rowSpan, columnSpan);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };

    m_serviceController = std::make_unique<service::ServiceController>(environment, hooks);
    m_fileManager = std::make_unique<platform::DesktopFileManager>();
    // The viewer gets a function that makes its content, not the content itself. The function
    // reads both members when called, so they must still exist then.
    m_logViewer = std::make_unique<LogViewerWindowController>(
        [this] { return makeLogViewerContent(*m_serviceController, *m_fileManager); }, *m_preferences);
    // Comes last: the panel needs the service controller, and its log action needs the viewer.
    buildTray();
}

// Defined here, where the includes complete the types that the unique_ptr members delete.
AppDelegate::~AppDelegate() = default;

// Creates the controller on the first call and returns the same one afterwards. The first call
// comes from buildTray(), and m_serviceController must exist by then because its bundle is read
// here.
updates::UpdateController& AppDelegate::updateController()
{
    if (m_updateController)
        return *m_updateController;

    updates::UpdateEnvironment environment;
    // The delegate lives for the whole run, but the provider must not be the
    // thing that keeps it alive or outlives it unnoticed.
    environment.serverURL = [self = QPointer<AppDelegate>(this)] {
        // Asked anew on each call, so a changed server address is picked up without rebuilding the
        // controller. Once the delegate is gone, the default address is the answer.
        return self ? self->m_serviceController->serverURL() : QUrl(QString(service::kDefaultServerURL));
    };
    environment.dataDirectory = [self = QPointer<AppDelegate>(this)] {
        return self ? self->m_serviceController->dataDirectory() : QString();
    };
    // Copied into the factory below, which therefore does not need this object. The HTTP client
    // and the presenter are captured as raw pointers and must outlive every updater it makes.
    const platform::BundleInfo bundle = m_serviceController->environment().bundle;
    platform::HttpClient* http = m_http.get();
    updates::UpdatePresenter* presenter = m_updatePresenter.get();
    environment.makeUpdater = [bundle, http, presenter](updates::UpdaterDelegate& delegate) {
        updates::FeedUpdaterSettings settings;
        settings.currentVersion = bundle.version;
        settings.currentShortVersion = bundle.shortVersion;
        return std::make_unique<updates::FeedUpdater>(delegate, http, presenter, settings);
    };
    // Not one of the application's own "vandril." keys: an administrator's
    // override, ignored unless it is a plain host name with an optional port.
    const QString configuredHost =
        m_preferences->string(QString(updates::kFeedHostPreferenceKey)).value_or(QString());
    // An unset preference becomes an empty string above; whatever validFeedHost() turns down gives
    // way to the default host.
    environment.feedHost = updates::validFeedHost(configuredHost).value_or(QString(updates::kDefaultFeedHost));
    environment.http = m_http.get();
    environment.pauser = m_pauser.get();
    m_updateController = std::make_unique<updates::UpdateController>(std::move(environment));
    return *m_updateController;
}

// Builds the view first, since the menu's actions capture it, then the menu, since the icon needs
// it.
void AppDelegate::buildTray()
{
    // The panel is built at start-up, and building it creates the update
    // controller: the server can steer updates from launch on, whether or
    // not the user ever opens the panel.
    menubar::MenuBarEnvironment panelEnvironment;
    panelEnvironment.appIcon = menuBarIcon();
    panelEnvironment.showLogViewer = [this] { m_logViewer->show(); };
    m_panelView = new menubar::MenuBarView(*m_serviceController, updateController(), false, panelEnvironment);
    m_panel = std::make_unique<menubar::MenuBarPanel>(m_panelView);

    buildTrayMenu();

    m_trayIcon = std::make_unique<QSystemTrayIcon>(menuBarIcon());
    m_trayIcon->setToolTip(QStringLiteral("Vandril"));
    // The icon does not take ownership of the menu; m_trayMenu keeps it alive.
    m_trayIcon->setContextMenu(m_trayMenu.get());
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click toggles the panel. Other reasons, such as the request for the context
        // menu, are left to the tray.
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    m_trayIcon->show();
}

void AppDelegate::togglePanel()
{
    // Some trays (StatusNotifierItem hosts, Wayland) cannot say where the
    // icon is; the panel then opens at the screen corner nearest the click.
    const QRect icon = m_trayIcon->geometry();
    // A null or zero-sized rectangle counts as an unknown position and is passed on as nullopt.
    const std::optional<QRect> where = icon.isValid() && !icon.isEmpty() ? std::optional<QRect>(icon) : std::nullopt;
    m_panel->toggle(where, QCursor::pos());
}

void AppDelegate::buildTrayMenu()
{
    // For desktops that only show a menu: the panel's main actions, through
    // the panel's own code.
    m_trayMenu = std::make_unique<QMenu>();
    // The view is also the context object of the connections below, so they end with it and no
    // action calls a deleted view.
    menubar::MenuBarView* view = m_panelView;
    connect(m_trayMenu->addAction(QStringLiteral("Open in Web Browser")), &QAction::triggered, view,
            [view] { view->openInWebBrowser(); });
    connect(m_trayMenu->addAction(QStringLiteral("View Logs")), &QAction::triggered, view, [view] { view->viewLogs(); });
    m_trayMenu->addSeparator();
    // This action and the others stored in m_trayActions are kept because refreshTrayMenu()
    // changes them later; the rest stay as built.
    m_trayActions.startService = m_trayMenu->addAction(QStringLiteral("Start Service"));
    connect(m_trayActions.startService, &QAction::triggered, view, [view] { view->startService(); });
    m_trayActions.stopService = m_trayMenu->addAction(QStringLiteral("Stop Service"));
    connect(m_trayActions.stopService, &QAction::triggered, view, [view] { view->stopService(); });
    m_trayActions.setUpService = m_trayMenu->addAction(QStringLiteral("Set Up Service\u2026"));
    connect(m_trayActions.setUpService, &QAction::triggered, view, [view] { view->setUpService(); });
    m_trayActions.uninstallService = m_trayMenu->addAction(QStringLiteral("Uninstall Service\u2026"));
    connect(m_trayActions.uninstallService, &QAction::triggered, view, [view] { view->uninstallService(); });
    m_trayMenu->addSeparator();
    m_trayActions.startAtLogin = m_trayMenu->addAction(QStringLiteral("Start at Login"));
    m_trayActions.startAtLogin->setCheckable(true);
    connect(m_trayActions.startAtLogin, &QAction::triggered, view, [this, view] {
        // The tick shows the controller's value, not the click.
        const bool wanted = !m_serviceController->startAtLogin();
        m_trayActions.startAtLogin->setChecked(m_serviceController->startAtLogin());
        view->setStartAtLogin(wanted);
    });
    m_trayMenu->addSeparator();
    connect(m_trayMenu->addAction(QStringLiteral("Check for Updates\u2026")), &QAction::triggered, view,
            [view] { view->checkForUpdates(); });
    connect(m_trayMenu->addAction(QStringLiteral("Quit")), &QAction::triggered, view, [view] { view->quit(); });

    // Refreshing on opening makes the menu show the current state even if no signal announced a
    // change.
    connect(m_trayMenu.get(), &QMenu::aboutToShow, this, [this] { refreshTrayMenu(); });
    using service::ServiceController;
    ServiceController* controller = m_serviceController.get();
    const auto refresh = [this] { refreshTrayMenu(); };
    // These four signals match the four values refreshTrayMenu() reads. A new value read there
    // needs its signal connected here, or an open menu goes stale.
    connect(controller, &ServiceController::isRunningChanged, this, refresh);
    connect(controller, &ServiceController::isWorkingChanged, this, refresh);
    connect(controller, &ServiceController::isPlistInstalledChanged, this, refresh);
    connect(controller, &ServiceController::startAtLoginChanged, this, refresh);
    // No signal has fired yet, so this sets the first state; otherwise Start, Stop and Set Up
    // would all be visible.
    refreshTrayMenu();
}

// Derives the whole state from the controller and keeps none of its own, so it can run at any time
// and repeatedly once the actions exist.
void AppDelegate::refreshTrayMenu()
{
    const service::ServiceController& controller = *m_serviceController;
    const bool installed = controller.isPlistInstalled();
    const bool working = controller.isWorking();
    // Start and Stop are never visible together. Installed and running shows Stop and Uninstall,
    // installed but stopped shows Start and Uninstall, and not installed leaves only Set Up of the
    // four.
    m_trayActions.startService->setVisible(installed && !controller.isRunning());
    m_trayActions.stopService->setVisible(installed && controller.isRunning());
    // While the controller is working, these entries stay in place but greyed out, so a second
    // operation cannot be started from them.
    m_trayActions.startService->setEnabled(!working);
    m_trayActions.stopService->setEnabled(!working);
    m_trayActions.uninstallService->setVisible(installed);
    m_trayActions.setUpService->setVisible(!installed);
    m_trayActions.setUpService->setEnabled(!working);
    // setChecked() emits toggled, not triggered, so updating the tick here does not run the click
    // handler.
    m_trayActions.startAtLogin->setChecked(controller.startAtLogin());
}

} // namespace vandril::app
