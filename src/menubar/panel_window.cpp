#include "menubar/panel_window.h"

#include "menubar/menu_bar_view.h"
#include "menubar/status_icon.h"
#include "shared/accessible_roles.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace vandril::menubar {

namespace {

// The own frame's border, and the close button's square and its inset from
// the corner.
constexpr int kBorder = 1;
constexpr int kCloseSize = 22;
constexpr int kCloseInset = 6;

} // namespace

PanelWindow::PanelWindow(PanelFrame frame, QWidget* parent)
    : QWidget(parent, frame == PanelFrame::Own ? Qt::Window | Qt::FramelessWindowHint : Qt::Window)
    , m_frame(frame)
{
    app::installAccessibleWindows();
    setWindowTitle(tr("Vandril Companion"));
    setWindowIcon(serviceMarkIcon(std::nullopt));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    const int border = m_frame == PanelFrame::Own ? kBorder : 0;
    layout->setContentsMargins(border, border, border, border);
    layout->setSpacing(0);
    // The view decides the size: the window grows and shrinks with the
    // service section, and cannot be resized out of shape.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (m_frame == PanelFrame::Own) {
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("closePanel"));
        m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
        m_close->setAutoRaise(true);
        m_close->setFixedSize(kCloseSize, kCloseSize);
        m_close->setAccessibleName(tr("Close"));
        m_close->setToolTip(tr("Close"));
        // The panel's rows come first for the keyboard; the close button is
        // reached last, as a title bar's would not be at all.
        m_close->setFocusPolicy(Qt::TabFocus);
        connect(m_close, &QToolButton::clicked, this, &QWidget::close);
    }
}

void PanelWindow::adopt(MenuBarView* view)
{
    if (view->parentWidget() == this)
        return;
    layout()->addWidget(view);
    view->show();
    if (m_close)
        m_close->raise();
    adjustSize();
}

void PanelWindow::present()
{
    if (!m_placed) {
        // Centring needs the final size: 300 by 400 on a 1920 by 1080 area at the origin lands at
        // (810, 340).
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()).topLeft());
        m_placed = true;
    }
    // Clears just the minimised bit, so a maximised window stays maximised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void PanelWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    Q_EMIT closedByUser();
}

void PanelWindow::mousePressEvent(QMouseEvent* event)
{
    // No title bar to drag by: the panel's blank space serves.
    if (m_frame == PanelFrame::Own && event->button() == Qt::LeftButton && windowHandle()) {
        event->accept();
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PanelWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_frame != PanelFrame::Own)
        return;
    // Without a shadow either, the edge tells the panel from what is under it.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PanelWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_close)
        m_close->move(width() - kBorder - kCloseInset - kCloseSize, kBorder + kCloseInset);
}

} // namespace vandril::menubar
