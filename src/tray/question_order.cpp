/*
 * Counts open alerts and parks at most one sheet callback, emptying the slot before running it so
 * that a sheet queued meanwhile is kept.
 */
#include "tray/question_order.h"

#include <utility>

namespace vandril::app {

void QuestionOrder::alertOpened()
{
    ++m_alertsOpen;
}

void QuestionOrder::alertAnswered()
{
    if (m_alertsOpen > 0)
        --m_alertsOpen;
    if (m_alertsOpen == 0 && m_waitingSheet)
        std::exchange(m_waitingSheet, {})();
}

void QuestionOrder::showSheet(std::function<void()> show)
{
    if (m_alertsOpen > 0) {
        m_waitingSheet = std::move(show);
        return;
    }
    show();
}

} // namespace vandril::app
