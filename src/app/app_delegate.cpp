#include "app/app_delegate.h"

#include "app/menu_bar_icon.h"
#include "platform/bundle_info.h"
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

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vandril::app {

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , m_preferences(std::make_unique<platform::SettingsPreferences>())
    , m_logger(std::make_unique<platform::SystemLogger>())
    , m_processRunner(std::make_unique<platform::SystemProcessRunner>())
    , m_http(std::make_unique<platform::NetworkHttpClient>())
    , m_pauser(std::make_unique<platform::TimerPauser>())
    , m_fileWatcher(std::make_unique<platform::SystemFileWatcher>())
{
    const auto user = platform::UserEnvironment::current();
    const auto bundle = platform::BundleInfo::current();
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
    hooks.pickServerExecutable = []() -> std::optional<QString> {
        QFileDialog dialog(nullptr, QStringLiteral("Select the Vandril Server Binary"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Install"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // The native dialog has no message line; the window title carries the
        // question and the tooltip the explanation.
        dialog.setToolTip(QStringLiteral("Choose the Vandril server executable to run as a background service."));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };

    m_serviceController = std::make_unique<service::ServiceController>(environment, hooks);
    buildTray();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::buildTray()
{
    m_trayMenu = std::make_unique<QMenu>();
    QAction* quit = m_trayMenu->addAction(QStringLiteral("Quit Vandril"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    m_trayIcon = std::make_unique<QSystemTrayIcon>(menuBarIcon());
    m_trayIcon->setToolTip(QStringLiteral("Vandril"));
    m_trayIcon->setContextMenu(m_trayMenu.get());
    m_trayIcon->show();
}

} // namespace vandril::app
