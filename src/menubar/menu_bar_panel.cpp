#include "menubar/menu_bar_panel.h"

#include "menubar/menu_bar_view.h"
#include "menubar/panel_style.h"
#include "shared/accessible_roles.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vandril::menubar {

namespace {

constexpr int kGap = 4;
// The tray's own click closes an open pop-up before it reaches the tray; a
// reopen right after that is the same click.
constexpr std::chrono::milliseconds kSameClick{300};

QPoint clampInto(QPoint position, QSize size, QRect screen)
{
    const int x = std::clamp(position.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const int y = std::clamp(position.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace

QPoint panelPosition(const std::optional<QRect>& icon, QPoint pointer, QSize panel, QRect screen)
{
    if (icon && icon->isValid() && !icon->isEmpty() && screen.intersects(*icon)) {
        const QPoint centre = icon->center();
        // Which screen edge the tray sits on: the nearest one.
        const int top = centre.y() - screen.top();
        const int bottom = screen.bottom() - centre.y();
        const int left = centre.x() - screen.left();
        const int right = screen.right() - centre.x();
        const int nearest = std::min({top, bottom, left, right});
        QPoint position;
        if (nearest == top)
            position = {centre.x() - panel.width() / 2, icon->bottom() + 1 + kGap};
        else if (nearest == bottom)
            position = {centre.x() - panel.width() / 2, icon->top() - kGap - panel.height()};
        else if (nearest == left)
            position = {icon->right() + 1 + kGap, centre.y() - panel.height() / 2};
        else
            position = {icon->left() - kGap - panel.width(), centre.y() - panel.height() / 2};
        return clampInto(position, panel, screen);
    }
    const QPoint centre = screen.center();
    const int x = pointer.x() <= centre.x() ? screen.left() + kGap : screen.right() + 1 - kGap - panel.width();
    const int y = pointer.y() <= centre.y() ? screen.top() + kGap : screen.bottom() + 1 - kGap - panel.height();
    return clampInto({x, y}, panel, screen);
}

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
    setWindowTitle(QStringLiteral("Vandril"));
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
    layout()->addWidget(m_view);
    m_view->show();
}

void MenuBarPanel::toggle(const std::optional<QRect>& icon, QPoint pointer)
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
    showAt(icon, pointer);
}

void MenuBarPanel::showAt(const std::optional<QRect>& icon, QPoint pointer)
{
    adoptView();
    m_icon = icon;
    m_pointer = pointer;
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
    QScreen* screen = nullptr;
    if (m_icon && m_icon->isValid())
        screen = QGuiApplication::screenAt(m_icon->center());
    if (!screen)
        screen = QGuiApplication::screenAt(m_pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(panelPosition(m_icon, m_pointer, size(), screen->availableGeometry()));
}

void MenuBarPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor border = style::colour(style::Tone::Primary, this);
    border.setAlphaF(0.3);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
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
