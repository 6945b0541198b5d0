/*
 * Counts failed loads against a budget and keeps whether a reload is due. A failure within the
 * budget sets a flag that takeReload() hands out once; a failure with nothing left publishes the
 * unreachable state.
 */
#include "webapp/web_app_load_state.h"

namespace vandril::webapp {

WebAppLoadState::WebAppLoadState(QObject* parent)
    : QObject(parent)
{
}

void WebAppLoadState::loadSucceeded()
{
    m_attemptsLeft = kRetryBudget;
    m_needsReload = false;
    setUnreachable(false);
}

void WebAppLoadState::loadFailed()
{
    // From a full budget, ten failures in a row count down to 0 and the eleventh reports
    // unreachable.
    if (m_attemptsLeft > 0) {
        --m_attemptsLeft;
        m_needsReload = true;
        return;
    }
    setUnreachable(true);
}

void WebAppLoadState::tryAgain()
{
    m_attemptsLeft = kRetryBudget;
    m_needsReload = true;
    // Published last: its observers run the update pass that reloads.
    setUnreachable(false);
}

void WebAppLoadState::restart()
{
    m_attemptsLeft = kRetryBudget;
    m_needsReload = false;
    setUnreachable(false);
}

void WebAppLoadState::giveUp()
{
    m_attemptsLeft = 0;
    m_needsReload = false;
    setUnreachable(true);
}

bool WebAppLoadState::takeReload()
{
    const bool due = m_needsReload;
    m_needsReload = false;
    return due;
}

void WebAppLoadState::setUnreachable(bool value)
{
    // Repeated failures past the budget emit nothing new.
    if (m_unreachable == value)
        return;
    m_unreachable = value;
    Q_EMIT unreachableChanged(value);
}

} // namespace vandril::webapp
