#pragma once

class QWidget;

namespace vandril::platform {
class FileManager;
struct DiagnosticTools;
} // namespace vandril::platform

namespace vandril::service {
class ServiceController;
}

namespace vandril::app {

// A new log window content for `controller`, with the real dialogs, the
// file manager and the archive and clearing operations behind its buttons.
// Both arguments must outlive the content.
[[nodiscard]] QWidget* makeLogViewerContent(service::ServiceController& controller, platform::FileManager& fileManager);

} // namespace vandril::app
