/*
 * Supplies the log window's icons, dividers, text colours and small self-painted controls. The
 * colour helpers pass a palette role and a function that computes the colour from a palette,
 * rather than a fixed colour. The painted controls read their palette at each paint and keep
 * little state of their own, such as the following flag, whose setter asks for a repaint when it
 * changes.
 */
#include "logs/log_viewer_widgets.h"

#include "logs/log_colors.h"
#include "shared/focus_ring.h"
#include "shared/readable_colors.h"

#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

// Resources of a static library must be registered by hand.
static void initLogIcons()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands
    // outside.
    Q_INIT_RESOURCE(logs_icons);
}

namespace vandril::logs {

QIcon symbol(const char* name)
{
    // A local static is initialised once, on the first call, so the icons are registered before
    // any path below is looked up.
    static const bool registered = (initLogIcons(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/logs/icons/%1.svg").arg(QLatin1String(name)));
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QColor secondaryColor(const QPalette& palette)
{
    // Naming the Active group keeps the colour the same when the window loses focus.
    return app::dimmedText(palette.color(QPalette::Active, QPalette::WindowText),
                           palette.color(QPalette::Active, QPalette::Window), 0.7);
}

void useSecondaryText(QWidget* widget, Backdrop backdrop)
{
    if (backdrop == Backdrop::text) {
        app::deriveColour(widget, QPalette::WindowText,
                          [](const QPalette& palette) { return resolveColor(LogColor::secondaryLabel, palette); });
        return;
    }
    app::deriveColour(widget, QPalette::WindowText, secondaryColor);
}

void useTertiaryText(QWidget* widget)
{
    app::deriveColour(widget, QPalette::WindowText, [](const QPalette& palette) {
        return app::dimmedText(palette.color(QPalette::Active, QPalette::WindowText),
                               palette.color(QPalette::Active, QPalette::Window), 0.55);
    });
}

void useDestructiveText(QWidget* button)
{
    app::deriveColour(button, QPalette::ButtonText, [](const QPalette& palette) {
        // Styles draw a button's face a shade lighter than the Button role
        // (a gradient): the red must hold on both.
        const QColor face = palette.color(QPalette::Active, QPalette::Button);
        // The inner call fits the red to the face, and the outer one then adjusts that result for
        // the lighter shade. lighter(130) multiplies the brightness by 1.3, so 180 becomes 234.
        return app::readableOn(app::readableOn(resolveColor(LogColor::red, palette), face), face.lighter(130));
    });
}

void SearchBox::setField(QWidget* field)
{
    m_field = field;
    field->installEventFilter(this);
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event)
{
    // The box draws the focus ring for its field, so it must repaint itself when the field gains
    // or loses focus.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void SearchBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A pen one unit wide is centred on its path. Inset by half, the left edge at 0.5 covers
    // exactly 0 to 1; at 0, half of it would be clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(shape);
    if (m_field && m_field->hasFocus())
        app::paintFocusRing(this, painter, rect());
}

SymbolButton::SymbolButton(const QIcon& icon, int size, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
{
    setIcon(icon);
    setIconSize({size, size});
    // Reachable with Tab, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

QSize SymbolButton::sizeHint() const
{
    return {m_size + 6, m_size + 6};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // At its size hint a 16-pixel icon gets a 22-pixel button, so it starts at (22 - 16) / 2 = 3.
    const QRect area(QPoint((width() - m_size) / 2, (height() - m_size) / 2), QSize(m_size, m_size));
    icon().paint(&painter, area, Qt::AlignCenter, isDown() ? QIcon::Active : QIcon::Normal);
    if (hasFocus())
        app::paintFocusRing(this, painter, rect());
}

FollowDot::FollowDot(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(7, 7);
}

void FollowDot::setFollowing(bool following)
{
    if (following == m_following)
        return;
    m_following = following;
    update();
}

void FollowDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor window = palette().color(QPalette::Window);
    painter.setBrush(m_following ? app::readableOn(QColor(0x34, 0xC7, 0x59), window, app::kLargeTextContrast)
                                 : secondaryColor(palette()));
    painter.drawEllipse(rect());
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    setToolTip(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Lets a layout squeeze the label below the width of its text; QLabel's own minimum would
    // prevent that.
    return {20, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    // Measured from the full text: going by the shortened one, the label would never ask for its
    // room back.
    return {fontMetrics().horizontalAdvance(m_fullText), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Starts from the full text each time, so widening the label brings back what was cut.
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width()));
}

} // namespace vandril::logs
