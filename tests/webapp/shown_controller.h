#pragma once

#include "platform/detach.h"
#include "service/service_controller.h"
#include "webapp/shown_service.h"

#include <memory>

namespace vandril::test {

// A service controller as the window sees it: each of its publishes becomes
// a state, as the tray process sends it; the overlay's start starts it.
inline std::unique_ptr<webapp::ShownService> showController(service::ServiceController& controller)
{
    auto shown = std::make_unique<webapp::ShownService>([&controller] { platform::detach(controller.start()); });
    webapp::ShownService* target = shown.get();
    const auto publish = [&controller, target] {
        target->setState({controller.serverURL(), controller.isRunning(), controller.isWorking()});
    };
    using service::ServiceController;
    QObject::connect(&controller, &ServiceController::isRunningChanged, target, publish);
    QObject::connect(&controller, &ServiceController::isWorkingChanged, target, publish);
    QObject::connect(&controller, &ServiceController::serverURLStringChanged, target, publish);
    QObject::connect(&controller, &ServiceController::startAtLoginChanged, target, publish);
    QObject::connect(&controller, &ServiceController::lastErrorChanged, target, publish);
    QObject::connect(&controller, &ServiceController::isPlistInstalledChanged, target, publish);
    QObject::connect(&controller, &ServiceController::openWindowAtLaunchChanged, target, publish);
    publish();
    return shown;
}

} // namespace vandril::test
