/*
 * Decides whether the user is still to be greeted, waits for the server's health, then records the
 * greeting and shows the sheet.
 */
#include "firstrun/first_run_controller.h"

#include "platform/files.h"
#include "service/service_controller.h"

#include <QPointer>

namespace vandril::firstrun {

namespace files = platform::files;

FirstRunController::FirstRunController(FirstRunEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

QCoro::Task<> FirstRunController::present(service::ServiceController& controller)
{
    // Without an isCompleted callback the first run counts as not completed.
    if ((m_env.isCompleted && m_env.isCompleted()) || m_hasStarted)
        co_return;
    if (!m_env.sessionMarker.isEmpty() && files::exists(m_env.sessionMarker))
        co_return;
    // Set before the coroutine first suspends, so a second call during the wait returns at once.
    m_hasStarted = true;

    QPointer<FirstRunController> self(this);
    // Either object may be destroyed during the wait, so both are checked before a member is
    // touched again.
    QPointer<service::ServiceController> service(&controller);
    const bool serverReady = co_await controller.waitForHealth(m_env.healthTimeoutSeconds);
    if (!self || !service)
        co_return;
    // Before the sheet: a user who quits while it is up is not greeted again.
    const bool saved = !m_env.markCompleted || m_env.markCompleted();
    // Without a markCompleted callback saved is true, and no marker is written.
    if (!saved && !m_env.sessionMarker.isEmpty())
        [[maybe_unused]] auto marked = files::writeFile(m_env.sessionMarker, {});
    if (m_env.showSheet)
        m_env.showSheet(serverReady);
}

} // namespace vandril::firstrun
