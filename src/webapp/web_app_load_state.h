#pragma once

#include <QObject>

namespace vandril::webapp {

// Failed loads of one window's page: each counted failure spends one of ten
// automatic reloads; when none is left the server is called unreachable. One
// per window content, so a new window starts with the full budget.
class WebAppLoadState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool unreachable READ unreachable NOTIFY unreachableChanged)

public:
    static constexpr int kRetryBudget = 10;

    explicit WebAppLoadState(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WebAppLoadState)

    [[nodiscard]] bool unreachable() const { return m_unreachable; }
    [[nodiscard]] bool needsReload() const { return m_needsReload; }
    [[nodiscard]] int attemptsLeft() const { return m_attemptsLeft; }

    void loadSucceeded();
    // A counted failure; cancellations never get here.
    void loadFailed();
    // The user's "Try Again": full budget and a reload at the next update pass.
    void tryAgain();
    // A new address: full budget, nothing pending, reachable until shown otherwise.
    void restart();
    // No reload will help (the address cannot be loaded at all).
    void giveUp();
    // Answers whether a reload is due, and clears it.
    [[nodiscard]] bool takeReload();

Q_SIGNALS:
    void unreachableChanged(bool value);

private:
    void setUnreachable(bool value);

    bool m_unreachable = false;
    bool m_needsReload = false;
    int m_attemptsLeft = kRetryBudget;
};

} // namespace vandril::webapp
