#pragma once

#include <functional>

namespace vandril::app {

// The two questions the app puts to the user by itself or on request: the
// first-run sheet, which comes late and unasked (after the health wait, in
// the window's process), and the removal alert, which the user has just
// asked for. A sheet due while the alert is up waits for its answer: opened
// over it, the sheet would take the Return meant for "Remove". The alert
// never waits, since the user's click is the newest thing on the screen.
class QuestionOrder final {
public:
    void alertOpened();
    // Shows a sheet that waited.
    void alertAnswered();
    // Runs `show` now, or once the alert up now is answered; a later sheet
    // replaces one still waiting.
    void showSheet(std::function<void()> show);

    [[nodiscard]] bool sheetWaiting() const { return static_cast<bool>(m_waitingSheet); }

private:
    int m_alertsOpen = 0;
    std::function<void()> m_waitingSheet;
};

} // namespace vandril::app
