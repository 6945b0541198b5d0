#pragma once

#include "platform/detach.h"
#include "service/service_controller.h"
#include "webapp/shown_service.h"

#include <QUrl>

#include <memory>

namespace vandril::test {

// A service controller as the window sees it, at an address the test sets:
// each state the controller announces and each status refresh become a
// state, as the tray process sends them; the overlay's start starts it.
class ShownController {
public:
    explicit ShownController(service::ServiceController& controller, QUrl serverURL = {})
        : m_controller(controller)
        , m_serverURL(std::move(serverURL))
        , m_service(std::make_unique<webapp::ShownService>([&controller] { platform::detach(controller.start()); }))
    {
        using service::ServiceController;
        const auto send = [this] { publish(); };
        QObject::connect(&m_controller, &ServiceController::stateChanged, m_service.get(), send);
        QObject::connect(&m_controller, &ServiceController::statusRefreshed, m_service.get(), send);
        publish();
    }

    [[nodiscard]] webapp::ShownService& service() const { return *m_service; }

    // The address changed: sent at once, as the tray does.
    void moveTo(const QUrl& serverURL)
    {
        m_serverURL = serverURL;
        publish();
    }

private:
    void publish() { m_service->setState({m_serverURL, m_controller.state().running, m_controller.state().working}); }

    service::ServiceController& m_controller;
    QUrl m_serverURL;
    std::unique_ptr<webapp::ShownService> m_service;
};

} // namespace vandril::test
