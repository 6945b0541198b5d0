/*
 * Paints the panel's small widgets and cuts text to a number of lines. Setters store a value and
 * ask for a repaint only when it differs; theme colours are looked up during painting, while the
 * status dot is handed its colour. The spinner moves on a clock timer held from show to hide. The
 * switch keeps its own value beside the button's checked state and puts the latter back when
 * something other than setOn() changes it.
 */
#include "menubar/panel_widgets.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vandril::menubar {

SymbolView::SymbolView(const QString& symbol, style::Tone tone, int width, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tone(tone)
    , m_width(width)
{
    setFixedSize(width, width);
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setTone(style::Tone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The pixmap carries the widget's pixel ratio, so it fills the widget at 0, 0 without being
    // scaled again.
    const QPixmap pixmap = style::tinted(style::symbolIcon(m_symbol), size(), devicePixelRatioF(),
                                         style::colour(m_tone, this));
    painter.drawPixmap(0, 0, pixmap);
}

void SymbolView::changeEvent(QEvent* event)
{
    // No colour is stored, so a repaint is all that a new palette needs.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

StatusDot::StatusDot(QWidget* parent) : QWidget(parent)
{
    setFixedSize(7, 7);
}

void StatusDot::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    painter.drawEllipse(QRectF(rect()));
}

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), style::separatorColour(this));
}

namespace {
constexpr std::chrono::milliseconds kSpinnerStep{80};
}

LoadingIndicator::LoadingIndicator(platform::Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock)
{
    setFixedSize(16, 16);
}

void LoadingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect().center() + QPointF(0.5, 0.5));
    const QColor base = style::colour(style::Tone::Primary, this);
    for (int i = 0; i < 8; ++i) {
        QColor tick = base;
        // The leading tick is darkest, the ones behind it fade.
        const int behind = (m_step - i + 8) % 8;
        // The + 8 above keeps the remainder from going negative. With m_step 2, tick 2 is 0 behind
        // and gets alpha 0.9, tick 1 is 1 behind and gets 0.8, and tick 3 is (2 - 3 + 8) % 8 = 7
        // behind and gets 0.2.
        tick.setAlphaF(0.9 - 0.1 * behind);
        painter.setPen(QPen(tick, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        // Rotations add up in the painter, so the same upright line serves all eight ticks: 8 * 45
        // = 360 degrees.
        painter.rotate(45);
    }
}

void LoadingIndicator::showEvent(QShowEvent* event)
{
    // The callback captures `this`; the widget owns the timer that holds it.
    m_timer = m_clock.repeat(kSpinnerStep, [this] {
        m_step = (m_step + 1) % 8;
        update();
    });
    QWidget::showEvent(event);
}

void LoadingIndicator::hideEvent(QHideEvent* event)
{
    // m_step is kept, so the next show goes on from the same tick.
    m_timer.reset();
    QWidget::hideEvent(event);
}

namespace {
// Room around the track for the focus ring, apart from the track's colour.
constexpr int kRingRoom = 3;
} // namespace

Switch::Switch(Size size, QWidget* parent) : QAbstractButton(parent), m_size(size)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Checkable, so that a screen reader hears an on/off control and its
    // state; the state itself only ever comes from setOn().
    setCheckable(true);
    setFixedSize(sizeHint());
    // nextCheckState() leaves the checked state alone, so a click emits no toggled() and the wish
    // is reported once, as the opposite of the value shown.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(!m_on); });
    // Assistive technology may toggle the button directly, past the click:
    // that is a wish too, and the shown value stays the owner's.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        // Stops both setOn()'s own change and the nested call from setChecked() below. If m_on is
        // false and the button is toggled to true from outside, setChecked(false) re-enters,
        // returns here, and then toggleRequested(true) goes out.
        if (checked == m_on)
            return;
        setChecked(m_on);
        Q_EMIT toggleRequested(checked);
    });
}

void Switch::setOn(bool on)
{
    if (on == m_on)
        return;
    // Must come before setChecked(): the toggled handler compares against m_on, and in the other
    // order it would undo the change and report it as a wish.
    m_on = on;
    setChecked(on);
    update();
}

void Switch::nextCheckState()
{
    // A click asks; it does not flip.
}

QSize Switch::sizeHint() const
{
    // With the ring room on both sides, Small comes to 38 x 24 and Mini to 32 x 21.
    const QSize track = m_size == Size::Small ? QSize(32, 18) : QSize(26, 15);
    return track + QSize(2 * kRingRoom, 2 * kRingRoom);
}

void Switch::paintEvent(QPaintEvent*)
{
    {
        // The enclosing block ends this painter before paintFocusRing() opens another, as a widget
        // takes only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track =
            QRectF(rect()).adjusted(kRingRoom + 0.5, kRingRoom + 0.5, -kRingRoom - 0.5, -kRingRoom - 0.5);
        const qreal radius = track.height() / 2;
        const QColor off = style::colour(style::Tone::Tertiary, this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_on ? style::colour(style::Tone::Accent, this) : off);
        painter.drawRoundedRect(track, radius, radius);
        // For Small the track is 31 x 17 from 3.5, 3.5, so the knob is 14 wide and its x is 5 when
        // off and 34.5 - 1.5 - 14 = 19 when on.
        const qreal knob = track.height() - 3;
        const qreal x = m_on ? track.right() - 1.5 - knob : track.left() + 1.5;
        painter.setBrush(Qt::white);
        painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
        painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    }
    style::paintFocusRing(this, rect());
}

QString cutToLines(const QString& text, const QFont& font, int width, int lines, QPaintDevice* device)
{
    // Below one line there is no last line to elide, and lines - 1 would index before the list.
    if (lines < 1)
        return {};
    // Line feeds in the text are line breaks too; QTextLayout wants them as
    // line separators.
    QString flowing = text;
    // Goes first, or each pair would leave a carriage return behind. It can shorten the text, so
    // the line offsets below count in `flowing`, not in `text`.
    flowing.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Measured on the device the label draws on, whose resolution may differ
    // from the default one.
    QTextLayout layout(flowing, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> laidOut;
    // Lays out one line more than asked for, whose presence tells that text was left out: with
    // `lines` 2, a third line means a cut.
    while (laidOut.size() <= lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Needed before the next createLine(), which starts where this line ends.
        line.setLineWidth(width);
        laidOut.append(line);
    }
    layout.endLayout();

    const auto lineText = [&](const QTextLine& line) {
        QString part = flowing.mid(line.textStart(), line.textLength());
        part.replace(QChar::LineSeparator, QLatin1Char(' '));
        return part.trimmed();
    };
    QStringList shown;
    for (qsizetype i = 0; i < std::min<qsizetype>(lines, laidOut.size()); ++i)
        shown.append(lineText(laidOut.at(i)));
    if (laidOut.size() > lines) {
        // Takes everything from the start of the last shown line, so eliding fills that line as
        // far as it can. Lines "one", "two", "three" cut to 2 leave "two three" plus the ellipsis
        // to be fitted into the width.
        QString rest = flowing.mid(laidOut.at(lines - 1).textStart());
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
        // The ellipsis must show even when the cut falls on a line end.
        shown.last() = metrics.elidedText(rest.simplified() + QStringLiteral(" \u2026"), Qt::ElideRight, width);
    }
    return shown.join(QLatin1Char('\n'));
}

} // namespace vandril::menubar
