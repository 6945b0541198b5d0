/*
 * Makes the view that shows the service's logs and connects it to the controller, the dialogs and
 * the file operations. The buttons' work is handed over as callbacks that run after the building
 * function has returned, so they hold on to the platform services themselves and to a guarded
 * pointer to the controller. The server's status goes the other way: set once at the start, then
 * again with each stateChanged signal. Dialog builders return their dialogs unshown; the callbacks
 * block in exec() and turn an answer into a plain value.
 */
#include "tray/log_viewer_content.h"

#include "shared/service_log_paths.h"

#include "diagnostics/archive_with_report.h"
#include "diagnostics/log_archive.h"
#include "logs/log_viewer_view.h"
#include "menubar/panel_rules.h"
#include "platform/clock.h"
#include "platform/diagnostic_tools.h"
#include "platform/file_manager.h"
#include "service/service_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace vandril::app {

std::unique_ptr<QFileDialog> makeArchiveDialog(const QString& home, const QString& timestamp)
{
    QString folder = home + QLatin1String("/Downloads");
    if (!QDir(folder).exists())
        folder = home;
    auto dialog =
        std::make_unique<QFileDialog>(nullptr, QCoreApplication::translate("LogViewerContent", "Archive Logs"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QCoreApplication::translate("LogViewerContent", "ZIP archives (*.zip)"));
    // Added when the typed name has no extension: "mylogs" comes back as "mylogs.zip".
    dialog->setDefaultSuffix(QStringLiteral("zip"));
    dialog->setDirectory(folder);
    dialog->selectFile(QStringLiteral("vandril-logs-%1.zip").arg(timestamp));
    return dialog;
}

std::unique_ptr<QMessageBox> makeClearConfirmation()
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning,
                                             QCoreApplication::translate("LogViewerContent", "Clear Logs?"),
                                             QCoreApplication::translate("LogViewerContent", "Clear Logs?"));
    box->setInformativeText(QCoreApplication::translate(
        "LogViewerContent",
        "Empties the Vandril log files. This can't be undone and may remove detail that's useful for troubleshooting."));
    QPushButton* clear =
        box->addButton(QCoreApplication::translate("LogViewerContent", "Clear"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(clear);
    return box;
}

std::unique_ptr<QMessageBox> makeLogWindowWarning(const QString& message, const QString& informative)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, message, message, QMessageBox::Ok);
    box->setInformativeText(informative);
    return box;
}

namespace {

std::optional<QString> askArchiveDestination(const QString& home, const QDateTime& now)
{
    const std::unique_ptr<QFileDialog> dialog = makeArchiveDialog(home, diagnostics::archiveTimestamp(now));
    // Cancelling gives nullopt. AnyFile lets the user name a single file, so the first entry is
    // the whole answer.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

bool askToClear()
{
    const std::unique_ptr<QMessageBox> box = makeClearConfirmation();
    box->exec();
    // Judged by role, so the translated label plays no part. Cancel, also reached with Escape, has
    // the reject role and gives false, as does a box that closed with no button clicked.
    return box->clickedButton() != nullptr && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
}

} // namespace

QWidget* makeLogViewerContent(service::ServiceController& controller, LogViewerServices services)
{
    platform::FileManager& fileManager = services.fileManager;
    const QPointer<service::ServiceController> guard(&controller);
    const service::ServicePaths paths = controller.paths();
    logs::LogTailer::PathProvider files = serviceLogPaths(controller);

    logs::LogViewerActions actions;
    actions.reveal = [&fileManager](const QString& path) { fileManager.reveal(path); };
    // The clock's address is taken because `services` is a parameter and ends with this call,
    // while the clock it refers to lives on. The time is read when the dialog opens, so each
    // archive gets a fresh name.
    actions.chooseArchiveDestination = [home = paths.home, clock = &services.clock] {
        return askArchiveDestination(home, clock->wallNow());
    };
    platform::ProcessRunner* runner = &services.processRunner;
    // This lambda is a plain function that returns a task, not a coroutine itself, so no suspended
    // frame depends on its captures. The inner coroutine captures nothing, which is why its
    // temporary closure may vanish at once.
    actions.archive = [guard, runner](QString destination) -> QCoro::Task<std::optional<QString>> {
        if (!guard)
            return []() -> QCoro::Task<std::optional<QString>> {
                co_return QCoreApplication::translate("LogViewerContent", "Vandril is quitting.");
            }();
        return diagnostics::archiveLogsWithReport(diagnostics::reportInputs(*guard, platform::DiagnosticTools::find()),
                                                  *runner, std::move(destination));
    };
    // The paths and the data directory are read at the click, so a directory changed since the
    // window opened is the one cleared.
    actions.clearLogs = [guard, logger = &services.logger] {
        if (guard)
            diagnostics::clearLogs(guard->paths(), guard->state().dataDirectory, *logger);
    };
    actions.confirmClear = [] { return askToClear(); };
    actions.warn = [](const QString& message, const QString& informative) {
        makeLogWindowWarning(message, informative)->exec();
    };
    auto* view = new logs::LogViewerView(std::move(files), std::move(actions), &services.clock);
    // A change of the server's state reaches a reader of its logs too.
    view->setServerStatus(menubar::statusLine(controller.state()).text);
    // With the view as context, the connection ends when the view is deleted, so the captured
    // pointer is not used after that.
    QObject::connect(
        &controller, &service::ServiceController::stateChanged, view,
        [view](const service::ServiceState& state) { view->setServerStatus(menubar::statusLine(state).text); });
    return view;
}

} // namespace vandril::app
