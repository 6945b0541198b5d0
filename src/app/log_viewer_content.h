#pragma once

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

} // namespace vandril::app
