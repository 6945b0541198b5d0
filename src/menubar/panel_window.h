#pragma once

#include <QWidget>

namespace vandril::menubar {

class MenuBarView;

// The panel in an ordinary decorated window, for desktops without a tray.
// It holds the view only while it is shown there: the tray's pop-up takes the
// same view back when a tray appears. Closing it by hand asks to quit, since
// nothing else would be left to reach the application by.
class PanelWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PanelWindow(QWidget* parent = nullptr);

    // Moves `view` in (from wherever it was), sized to it.
    void adopt(MenuBarView* view);
    // Shows the window centred on the first show; later shows bring it
    // forward, un-minimised, where the user left it.
    void present();

Q_SIGNALS:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_placed = false;
};

} // namespace vandril::menubar
