#include "menubar/panel_window.h"

#include "menubar/menu_bar_view.h"
#include "menubar/status_icon.h"
#include "shared/accessible_roles.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace vandril::menubar {

PanelWindow::PanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    app::installAccessibleWindows();
    setWindowTitle(tr("Vandril Companion"));
    setWindowIcon(serviceMarkIcon(std::nullopt));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The view decides the size: the window grows and shrinks with the
    // service section, and cannot be resized out of shape.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PanelWindow::adopt(MenuBarView* view)
{
    if (view->parentWidget() == this)
        return;
    layout()->addWidget(view);
    view->show();
    adjustSize();
}

void PanelWindow::present()
{
    if (!m_placed) {
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()).topLeft());
        m_placed = true;
    }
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

} // namespace vandril::menubar
