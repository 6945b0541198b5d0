#pragma once

#include "platform/clock.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vandril::menubar {

class MenuBarView;

// The frameless window around the panel. Going to another window or Escape
// closes it. `clock` tells a click that reopens it from the one that closed it.
class MenuBarPanel final : public QWidget {
    Q_OBJECT
public:
    // The pop-up's top-left corner for its size: asked again whenever the
    // size changes, so that it stays next to the icon and on the screen.
    using Placement = std::function<QPoint(QSize)>;

    MenuBarPanel(MenuBarView* view, const platform::Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] MenuBarView* view() const { return m_view; }
    // Takes the view back from wherever it was shown meanwhile (the panel
    // window of a desktop without a tray).
    void adoptView();
    // Opens next to the tray icon, or closes; does nothing for the click
    // that has just closed it, or opened it (see toggle()).
    void toggle(Placement placement);
    void showAt(Placement placement);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    MenuBarView* m_view;
    Placement m_placement;
    const platform::Clock& m_clock;
    std::optional<platform::Clock::TimePoint> m_hiddenAt;
    // Opened while the current event is handled.
    bool m_openedThisTurn = false;
};

} // namespace vandril::menubar
