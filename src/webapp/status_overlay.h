#pragma once

#include "webapp/navigation_rules.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QProgressBar;

namespace vandril::webapp {

// Covers the page with a translucent backdrop and one centred column: the
// symbol, the title, and the action button (Return triggers it) or, while
// busy, an indeterminate progress bar.
class StatusOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit StatusOverlay(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StatusOverlay)

    void setContent(const OverlayContent& content);
    // Focus on the action, or, while busy, on the overlay, which is named
    // after what it says.
    void takeFocus();
    [[nodiscard]] const OverlayContent& content() const { return m_content; }

Q_SIGNALS:
    void actionTriggered(OverlayAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void trigger();

    OverlayContent m_content;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_button = nullptr;
    QProgressBar* m_progress = nullptr;
};

} // namespace vandril::webapp
