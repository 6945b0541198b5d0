#pragma once

#include <QString>

#include <memory>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace vandril::platform {
class Clock;
class FileManager;
class Logger;
class ProcessRunner;
struct DiagnosticTools;
} // namespace vandril::platform

namespace vandril::service {
class ServiceController;
}

namespace vandril::app {

// A new log window content for `controller`, with the real dialogs, the
// file manager and the archive and clearing operations behind its buttons.
// The platform services the content uses; all must outlive it.
struct LogViewerServices {
    platform::FileManager& fileManager;
    platform::ProcessRunner& processRunner;
    platform::Logger& logger;
    platform::Clock& clock;
};

// `controller` must outlive the content.
[[nodiscard]] QWidget* makeLogViewerContent(service::ServiceController& controller, LogViewerServices services);

// The log window's dialogs, built but not shown.
// "Archive Logs": a save dialog for a ZIP named after `timestamp`, in the
// Downloads folder under `home` when there is one.
[[nodiscard]] std::unique_ptr<QFileDialog> makeArchiveDialog(const QString& home, const QString& timestamp);
// "Clear Logs?", with Clear (destructive, the default) and Cancel.
[[nodiscard]] std::unique_ptr<QMessageBox> makeClearConfirmation();
// A failure of an archive or a clear, with its explanation.
[[nodiscard]] std::unique_ptr<QMessageBox> makeLogWindowWarning(const QString& message, const QString& informative);

} // namespace vandril::app
