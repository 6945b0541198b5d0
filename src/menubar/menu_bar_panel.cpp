#include "menubar/menu_bar_panel.h"

#include "menubar/menu_bar_view.h"
#include "menubar/panel_style.h"
#include "shared/accessible_roles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace vandril::menubar {

namespace {

// The tray's own click closes an open pop-up before it reaches the tray; a
// reopen right after that is the same click.
constexpr std::chrono::milliseconds kSameClick{300};

} // namespace

MenuBarPanel::MenuBarPanel(MenuBarView* view, const platform::Clock& clock, QWidget* parent)
    // A tool window rather than a pop-up: assistive technology lists only
    // the application's ordinary windows, and a screen reader must find the
    // panel. Leaving it closes it, as a click outside a pop-up would.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint)
    , m_view(view)
    , m_clock(clock)
{
    app::installAccessibleWindows();
    // Square and opaque: without a compositor, transparent corners turn black.
    setAutoFillBackground(true);
    // Named as the panel's own window is where there is no tray, and unlike
    // the web window beside it, which a window manager would otherwise tell
    // apart only as "Vandril <2>".
    setWindowTitle(tr("Vandril Companion"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view->setParent(this);
    layout->addWidget(view);
    connect(view, &MenuBarView::dismissRequested, this, &QWidget::close);
}

void MenuBarPanel::adoptView()
{
    if (m_view->parentWidget() == this)
        return;
    // addWidget() also makes the panel the view's parent, and a widget that changes parent is
    // hidden, hence the show().
    layout()->addWidget(m_view);
    m_view->show();
}

void MenuBarPanel::toggle(Placement placement)
{
    if (isVisible()) {
        // A click on the icon while its balloon message shows is a click on
        // the message too, which has just opened the panel from the same
        // mouse press: it must not close it again.
        if (m_openedThisTurn)
            return;
        close();
        return;
    }
    if (m_hiddenAt && m_clock.now() - *m_hiddenAt < kSameClick)
        return;
    showAt(std::move(placement));
}

void MenuBarPanel::showAt(Placement placement)
{
    adoptView();
    m_placement = std::move(placement);
    adjustSize();
    place();
    if (!std::exchange(m_openedThisTurn, true))
        QMetaObject::invokeMethod(this, [this] { m_openedThisTurn = false; }, Qt::QueuedConnection);
    show();
    raise();
    activateWindow();
    m_view->focusFirstControl();
}

void MenuBarPanel::place()
{
    if (m_placement)
        move(m_placement(size()));
}

void MenuBarPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor border = style::colour(style::Tone::Primary, this);
    border.setAlphaF(0.3);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's width and height; without the
    // adjustment the right and bottom lines would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MenuBarPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuBarPanel::changeEvent(QEvent* event)
{
    // Another window took the focus: the user went elsewhere. A click on the
    // tray icon does this too, and toggle() then leaves the panel closed.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()
        && !QApplication::activeModalWidget())
        close();
    QWidget::changeEvent(event);
}

void MenuBarPanel::hideEvent(QHideEvent* event)
{
    m_hiddenAt = m_clock.now();
    QWidget::hideEvent(event);
}

void MenuBarPanel::resizeEvent(QResizeEvent* event)
{
    // The service section changes height with the state; stay on screen.
    if (isVisible())
        place();
    QWidget::resizeEvent(event);
}

} // namespace vandril::menubar
