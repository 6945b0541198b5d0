/*
 * Builds a button row from child widgets that only draw, and keeps its look in step with its
 * state. The state setters store a flag and call one restyling step, which works out tones, symbol
 * or spinner, opacity and cursor from all flags together, so the order of those calls does not
 * matter. Mouse and keyboard both end in the clicked signal, whose handler runs the stored action.
 * An inactive row is turned away at hit testing, at key handling and once more in that handler.
 */
#include "menubar/action_row.h"

#include "menubar/panel_style.h"
#include "menubar/panel_widgets.h"
#include "shared/accessible_roles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <initializer_list>

namespace vandril::menubar {

namespace {
constexpr qreal kInactiveOpacity = 0.45;
}

ActionRow::ActionRow(const QString& icon, const QString& label, platform::Clock& clock, std::function<void()> action,
                     QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_labelText(label)
    , m_action(std::move(action))
    , m_symbol(new SymbolView(icon, style::Tone::Secondary, 16, this))
    , m_spinner(new LoadingIndicator(clock, this))
    , m_label(new QLabel(label, this))
    , m_opacity(new QGraphicsOpacityEffect(this))
{
    // A leaf to a screen reader, named by its label: the symbol and the label
    // inside are the row's own drawing, not more things to read.
    app::setAccessibleRole(this, QAccessible::Button);
    for (QWidget* piece : std::initializer_list<QWidget*>{m_symbol, m_spinner, m_label})
        app::setDecorative(piece);
    setObjectName(label);
    setText(label);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_label->setFont(style::font(style::Font::Callout, this));
    m_label->setTextFormat(Qt::PlainText);
    // A child of a button would draw in the button's text colour.
    m_label->setForegroundRole(QPalette::WindowText);
    // The children only draw; every click lands on the row.
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(11);
    layout->addWidget(m_symbol);
    layout->addWidget(m_spinner);
    layout->addWidget(m_label);
    // The stretch takes the spare width, which keeps the symbol and label together at the leading
    // edge.
    layout->addStretch(1);

    m_opacity->setOpacity(1.0);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);

    // click() called from code emits this signal without asking hitButton, so the inactive check
    // is repeated here. Calling an empty std::function would throw, hence the second test.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!isInactive() && m_action)
            m_action();
    });
    // Needs the children and the effect in place, as it writes to all of them.
    restyle();
}

void ActionRow::setIconName(const QString& icon)
{
    m_icon = icon;
    m_symbol->setSymbol(icon);
}

// The text is held in four places that must change together. The object name is not among them: it
// keeps the label given at construction.
void ActionRow::setLabel(const QString& label)
{
    m_labelText = label;
    setText(label);
    setAccessibleName(label);
    m_label->setText(label);
}

void ActionRow::setAccent(bool accent)
{
    m_accent = accent;
    restyle();
}

void ActionRow::setDestructive(bool destructive)
{
    m_destructive = destructive;
    restyle();
}

// Loading and disabled are separate flags, so a disabled row stays inactive when its loading ends.
void ActionRow::setLoading(bool loading)
{
    m_loading = loading;
    restyle();
}

// Sets the row's own flag and not QWidget's enabled state, so Qt still delivers input to the row
// and the handlers below have to check isInactive themselves.
void ActionRow::setRowDisabled(bool disabled)
{
    m_disabled = disabled;
    restyle();
}

qreal ActionRow::opacity() const
{
    return m_opacity->isEnabled() ? m_opacity->opacity() : 1.0;
}

// Reads the same role that restyle writes, WindowText, so this is the colour the label is drawn
// in.
QColor ActionRow::labelColour() const
{
    return m_label->palette().color(m_label->foregroundRole());
}

void ActionRow::restyle()
{
    // Red is tested first, which is how it wins over the accent. The two choices differ only when
    // neither flag is set: the symbol is then Secondary and the label Primary.
    const style::Tone tone = m_destructive ? style::Tone::Red
        : m_accent                         ? style::Tone::Accent
                                           : style::Tone::Secondary;
    const style::Tone labelTone = m_destructive ? style::Tone::Red
        : m_accent                              ? style::Tone::Accent
                                                : style::Tone::Primary;
    m_symbol->setTone(tone);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, style::colour(labelTone, this));
    m_label->setPalette(palette);

    // A hidden widget takes no room in the layout, so the symbol and the spinner trade one slot.
    m_symbol->setVisible(!m_loading);
    m_spinner->setVisible(m_loading);

    // The effect costs an off-screen pass, so it is only on while needed.
    m_opacity->setOpacity(isInactive() ? kInactiveOpacity : 1.0);
    m_opacity->setEnabled(isInactive());
    setCursor(isInactive() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void ActionRow::paintEvent(QPaintEvent*)
{
    // The highlight goes down first so that the focus ring is drawn over it.
    if (m_hovered && !isInactive())
        style::paintHoverHighlight(this, isDown(), 5, 5);
    style::paintFocusRing(this, rect().adjusted(3, 0, -3, 0));
}

bool ActionRow::hitButton(const QPoint& position) const
{
    // On false the base class ignores the mouse press, which then passes to the parent widget.
    return !isInactive() && rect().contains(position);
}

void ActionRow::keyPressEvent(QKeyEvent* event)
{
    // Returning before the base class also keeps Space from pressing an inactive row.
    if (isInactive()) {
        event->ignore();
        return;
    }
    // A row is a menu item to the keyboard as well: Return takes it, as
    // Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ActionRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ActionRow::changeEvent(QEvent* event)
{
    // restyle stores a computed colour in the label's palette, which would go stale after a theme
    // change. It sets the palette of the label and not of the row, so it does not trigger this
    // branch again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QAbstractButton::changeEvent(event);
}

} // namespace vandril::menubar
