#pragma once

#include <QWidget>

class QToolButton;

namespace vandril::menubar {

class MenuBarView;

enum class PanelFrame {
    // The desktop's title bar.
    Desktop,
    // A border and a close button of its own, for where the toolkit would
    // draw the title bar (see app::drawsOwnFrame); moved by a drag anywhere
    // outside its controls. The title still names it to screen readers and
    // the desktop's window lists.
    Own,
};

// The panel in an ordinary decorated window, for desktops without a tray.
// It holds the view only while it is shown there: the tray's pop-up takes the
// same view back when a tray appears. Closing it by hand asks to quit, since
// nothing else would be left to reach the application by.
class PanelWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PanelWindow(PanelFrame frame = PanelFrame::Desktop, QWidget* parent = nullptr);

    // Moves `view` in (from wherever it was), sized to it.
    void adopt(MenuBarView* view);
    // Shows the window centred on the first show; later shows bring it
    // forward, un-minimised, where the user left it.
    void present();

Q_SIGNALS:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PanelFrame m_frame;
    // With its own frame only.
    QToolButton* m_close = nullptr;
    bool m_placed = false;
};

} // namespace vandril::menubar
