#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vandril::service {
class ServiceController;
}

namespace vandril::firstrun {

struct FirstRunEnvironment {
    // Whether the user has been greeted, and recording that the user has:
    // whether the record was saved.
    std::function<bool()> isCompleted;
    std::function<bool()> markCompleted;
    // Puts the sheet on the web-app window; `serverReady`: the server
    // answered within the health wait.
    std::function<void(bool serverReady)> showSheet;
    double healthTimeoutSeconds = 30;
    // A file that lives as long as the login session ($XDG_RUNTIME_DIR):
    // while the preferences cannot be saved, the completed first run is
    // remembered there instead, so that the sheet greets once a session and
    // not at every launch. Empty: not remembered.
    QString sessionMarker;
};

// Greets the user once, the first time the application runs: after waiting
// for the server, a sheet on the web-app window says whether it answered.
// Decides and records only; the sheet itself is the window's.
class FirstRunController final : public QObject {
    Q_OBJECT
public:
    explicit FirstRunController(FirstRunEnvironment environment, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(FirstRunController)

    // Does nothing once the first run is completed, a presentation has begun
    // in this process, or, while the preferences cannot be saved, this
    // session has shown the sheet. The completion is recorded after the health
    // wait and before the sheet, whatever comes of either.
    QCoro::Task<> present(service::ServiceController& controller);

    [[nodiscard]] bool hasStarted() const { return m_hasStarted; }

private:
    FirstRunEnvironment m_env;
    bool m_hasStarted = false;
};

} // namespace vandril::firstrun
