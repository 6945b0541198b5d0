/*
 * Turns the panel's semantic fonts, tones and symbol names into Qt fonts, colours, icons and
 * pixmaps, and paints the hover highlight and the focus ring. Colours start from a palette, the
 * widget's own or the application's when there is no widget, and dimmed or tinted ones are
 * adjusted against that palette's window colour. Symbol icons come uncoloured from a process-wide
 * cache and get their colour in a separate tinting step. Fonts and colours are computed on each
 * call and not stored here, so callers ask again when the palette or font changes.
 */
#include "menubar/panel_style.h"

#include "shared/focus_ring.h"
#include "shared/readable_colors.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QWidget>

// Resources of a static library must be registered by hand.
static void initSymbolResources()
{
    // The macro declares a function of the global namespace, so this wrapper has to stay outside
    // the style namespace or the link fails.
    Q_INIT_RESOURCE(menubar_icons);
}

namespace vandril::menubar::style {

namespace {

QPalette paletteOf(const QWidget* widget)
{
    return widget ? widget->palette() : QApplication::palette();
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

const QHash<QString, QString>& themeNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("safari"), QStringLiteral("web-browser")},
        {QStringLiteral("macwindow"), QStringLiteral("window-new")},
        {QStringLiteral("network"), QStringLiteral("network-workgroup")},
        {QStringLiteral("stop.circle"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("play.circle"), QStringLiteral("media-playback-start")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("arrow.clockwise.circle"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("system-software-update")},
        {QStringLiteral("xmark.circle"), QStringLiteral("application-exit")},
    };
    return names;
}

} // namespace

QFont font(Font role, const QWidget* widget)
{
    QFont base = widget ? widget->font() : QApplication::font();
    // A font set in pixels reports a point size of -1; the scale then starts from 10 points, which
    // makes a Caption 8.5. The two Body roles never set a size and keep the pixel size.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    // The panel's type scale relative to the desktop's body size.
    switch (role) {
    case Font::Body:
        break;
    case Font::BodySemibold:
        base.setWeight(QFont::DemiBold);
        break;
    case Font::Callout:
        base.setPointSizeF(size * 0.95);
        break;
    case Font::Caption:
        // The floor takes over on small desktop fonts: 8 * 0.85 = 6.8 is raised to 7.
        base.setPointSizeF(std::max(7.0, size * 0.85));
        break;
    case Font::Caption2:
        base.setPointSizeF(std::max(7.0, size * 0.8));
        break;
    case Font::Tiny:
        base.setPointSizeF(std::max(6.5, size * 0.7));
        break;
    }
    return base;
}

QColor colour(Tone tone, const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Dimmed and coloured text is measured against the panel's background,
    // so that it stays readable on every theme, dark or light.
    switch (tone) {
    case Tone::Primary:
        return text;
    case Tone::Secondary:
        return app::dimmedText(text, window, 0.6);
    case Tone::Tertiary:
        return app::dimmedText(text, window, 0.45);
    case Tone::Accent:
        return app::readableOn(palette.color(QPalette::Highlight), window);
    case Tone::Red: {
        // A window darker than its text marks a dark theme, which starts from the brighter red.
        const bool dark = app::relativeLuminance(window) < app::relativeLuminance(text);
        return app::readableOn(dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xd9, 0x2d, 0x20), window);
    }
    }
    return text;
}

QColor colour(Tone tone, const QWidget* widget)
{
    return colour(tone, paletteOf(widget));
}

QColor statusColour(StatusColour status, const QWidget* widget)
{
    const QColor window = paletteOf(widget).color(QPalette::Window);
    switch (status) {
    case StatusColour::Orange:
        // Orange and green pass the large-text contrast explicitly, while the tones in colour()
        // call readableOn() without one.
        return app::readableOn(QColor(0xff, 0x95, 0x00), window, app::kLargeTextContrast);
    case StatusColour::Green:
        return app::readableOn(QColor(0x28, 0xc8, 0x40), window, app::kLargeTextContrast);
    case StatusColour::Grey:
        return colour(Tone::Tertiary, widget);
    }
    return colour(Tone::Tertiary, widget);
}

QColor separatorColour(const QWidget* widget)
{
    return withAlpha(paletteOf(widget).color(QPalette::WindowText), 0.15);
}

QString themeIconName(const QString& symbol)
{
    // A symbol without an entry gives an empty string, which symbolIcon() takes as "no theme
    // icon".
    return themeNames().value(symbol);
}

QIcon symbolIcon(const QString& symbol)
{
    // The initialiser of a static runs once, so the resources are registered on the first call,
    // before any bundled path is looked up.
    static const bool registered = (initSymbolResources(), true);
    Q_UNUSED(registered);
    // Null icons are stored too, so a symbol found nowhere is searched for only once.
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(symbol); found != cache.cend())
        return *found;

    QIcon icon;
    const QString theme = themeIconName(symbol);
    // Only the symbolic variant: the panel tints every symbol, and a
    // full-colour icon would turn into a blot.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme + QLatin1String("-symbolic")))
        icon = QIcon::fromTheme(theme + QLatin1String("-symbolic"));
    const QString bundled = QLatin1String(":/menubar/icons/") + symbol + QLatin1String(".svg");
    // The existence check matters because a QIcon made from a missing file is still not null. For
    // "play.circle" the order is media-playback-start-symbolic, then
    // :/menubar/icons/play.circle.svg.
    if (icon.isNull() && QFile::exists(bundled))
        icon = QIcon(bundled);
    cache.insert(symbol, icon);
    return icon;
}

QPixmap tinted(const QIcon& icon, QSize size, qreal devicePixelRatio, const QColor& colour)
{
    // Allocated in device pixels but painted in logical ones: 16 x 16 at a ratio of 2 gives 32 x
    // 32 pixels, addressed as 16 x 16.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    // The caller still gets a transparent pixmap of the full size and can draw it without a check.
    if (icon.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    icon.paint(&painter, QRect(QPoint(0, 0), size));
    // SourceIn keeps the alpha already painted and replaces the colour, so the fill shows only
    // within the icon's shape. It must follow icon.paint().
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), size), colour);
    return pixmap;
}

void paintHoverHighlight(QWidget* widget, bool pressed, qreal leftInset, qreal rightInset)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor hover = colour(Tone::Primary, widget);
    hover.setAlphaF(pressed ? 0.12 : 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hover);
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(leftInset, 0, -rightInset, 0), 5, 5);
}

// Opens its own painter on the widget, as paintHoverHighlight() does, so a caller inside
// paintEvent() must have ended its painter first.
void paintFocusRing(QWidget* widget, const QRect& area)
{
    if (!widget->hasFocus())
        return;
    QPainter painter(widget);
    app::paintFocusRing(widget, painter, area);
}

QLabel* label(const QString& text, Font font, Tone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The default format guesses, and would render text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    // Qualified because the parameter `font` hides the function of that name.
    label->setFont(style::font(font, parent));
    // Inside a button a label would take the button's text colour.
    label->setForegroundRole(QPalette::WindowText);
    app::deriveColour(label, QPalette::WindowText, [tone](const QPalette& palette) { return colour(tone, palette); });
    return label;
}

} // namespace vandril::menubar::style
