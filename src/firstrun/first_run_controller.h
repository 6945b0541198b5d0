#pragma once

#include "platform/open_url.h"

#include <QDialog>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace vandril::service {
class ServiceController;
}

namespace vandril::firstrun {

struct FirstRunEnvironment {
    // Whether the user has been greeted, and recording that the user has:
    // whether the record was saved.
    std::function<bool()> isCompleted;
    std::function<bool()> markCompleted;
    // The server's address, shown on the sheet and opened from it.
    std::function<QUrl()> serverURL;
    platform::OpenURL openURL;
    // Opens the log window; empty hides the sheet's "View Logs" button.
    std::function<void()> showLogs;
    QIcon menuBarIcon;
    // Whether the icon is in the tray now; empty counts as yes.
    std::function<bool()> trayShown;
    double healthTimeoutSeconds = 30;
    // A file that lives as long as the login session ($XDG_RUNTIME_DIR):
    // while the preferences cannot be saved, the completed first run is
    // remembered there instead, so that the sheet greets once a session and
    // not at every launch. Empty: not remembered.
    QString sessionMarker;
};

// Greets the user once, the first time the application runs: after waiting
// for the server, a sheet on the web-app window says whether it answered.
class FirstRunController final : public QObject {
    Q_OBJECT
public:
    explicit FirstRunController(FirstRunEnvironment environment, QObject* parent = nullptr);
    ~FirstRunController() override;
    Q_DISABLE_COPY_MOVE(FirstRunController)

    // Does nothing once the first run is completed, a presentation has begun
    // in this process, or, while the preferences cannot be saved, this
    // session has shown the sheet. The completion is recorded after the health
    // wait and before the sheet, whatever comes of either.
    QCoro::Task<> present(service::ServiceController& controller, QWidget* window);

    [[nodiscard]] bool hasStarted() const { return m_hasStarted; }
    // The sheet attached or about to be attached, or null.
    [[nodiscard]] QDialog* sheetWindow() const { return m_sheetWindow; }

private:
    void attachSheet(QWidget* window, bool serverReady);
    void dismiss(const QPointer<QWidget>& parent);

    FirstRunEnvironment m_env;
    bool m_hasStarted = false;
    QPointer<QDialog> m_sheetWindow;
};

} // namespace vandril::firstrun
