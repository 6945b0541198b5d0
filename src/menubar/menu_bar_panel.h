#pragma once

#include "platform/clock.h"

#include <QRect>
#include <QWidget>

#include <optional>

namespace vandril::menubar {

class MenuBarView;

// Where the panel opens. Next to the tray icon when the tray reports where it
// is: below it on a top panel, above it on a bottom one, beside it on a side
// one. Without a position, at the corner of the screen nearest to `pointer`
// (where the click on the tray happened). Always inside `screen`.
[[nodiscard]] QPoint panelPosition(const std::optional<QRect>& icon, QPoint pointer, QSize panel, QRect screen);

// The frameless pop-up window around the panel. Going to another window or
// Escape closes it. `clock` tells a click that reopens it from the one that closed it.
class MenuBarPanel final : public QWidget {
    Q_OBJECT
public:
    MenuBarPanel(MenuBarView* view, const platform::Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] MenuBarView* view() const { return m_view; }
    // Takes the view back from wherever it was shown meanwhile (the panel
    // window of a desktop without a tray).
    void adoptView();
    // Opens next to the tray icon, or closes; does nothing for the click
    // that has just closed it, or opened it (see toggle()).
    void toggle(const std::optional<QRect>& icon, QPoint pointer);
    void showAt(const std::optional<QRect>& icon, QPoint pointer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    MenuBarView* m_view;
    std::optional<QRect> m_icon;
    QPoint m_pointer;
    const platform::Clock& m_clock;
    std::optional<platform::Clock::TimePoint> m_hiddenAt;
    // Opened while the current event is handled.
    bool m_openedThisTurn = false;
};

} // namespace vandril::menubar
