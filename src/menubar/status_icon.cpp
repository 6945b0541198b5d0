/*
 * Draws the service mark, a disc with a glyph and an optional status badge, from shapes at the
 * size asked for, and derives the look and the tray tooltip from the service's state. The icon is
 * backed by an engine whose painting and pixmap requests both end in drawServiceMark(), so the
 * strokes are fitted to each size rather than scaled from one bitmap. Disc, glyph and badge are
 * painted in that order, the later over the earlier. An engine's look is set at construction, so
 * showing another look takes a new icon.
 */
#include "menubar/status_icon.h"

#include <QCoreApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vandril::menubar {

namespace {

// An error line that still fits a tooltip.
constexpr qsizetype kToolTipErrorCharacters = 160;

// Dark enough for a light panel, with a rim light enough for a dark one.
const QColor kDisc(0x26, 0x32, 0x38);
const QColor kRim(0xf5, 0xf7, 0xf8);
const QColor kGlyph(0xff, 0xff, 0xff);

QColor badgeColour(ServiceLook look)
{
    switch (look) {
    case ServiceLook::Running:
        return {0x2e, 0x9d, 0x46};
    case ServiceLook::Stopped:
        return {0x7c, 0x83, 0x8a};
    case ServiceLook::Working:
        return {0xe0, 0x8a, 0x00};
    case ServiceLook::Error:
        return {0xd3, 0x2f, 0x2f};
    }
    return {};
}

// The glyph of the mark in a 22-unit square: a two-unit server rack.
void paintGlyph(QPainter& painter, qreal unit)
{
    // At 16 pixels a unit is about 0.73, and 1.3 units would be 0.95 of a pixel, so the floor of
    // one pixel applies; at 22 the pen is 1.3 wide.
    QPen pen(kGlyph, std::max(1.3 * unit, 1.0));
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The two boxes span 5.8 to 10.2 and 11.8 to 16.2, evenly about the centre at 11, and the dots
    // sit on their middle lines at 8 and 14.
    painter.drawRoundedRect(QRectF(6.0 * unit, 5.8 * unit, 10.0 * unit, 4.4 * unit), unit, unit);
    painter.drawRoundedRect(QRectF(6.0 * unit, 11.8 * unit, 10.0 * unit, 4.4 * unit), unit, unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGlyph);
    painter.drawEllipse(QPointF(8.4 * unit, 8.0 * unit), 1.0 * unit, 1.0 * unit);
    painter.drawEllipse(QPointF(8.4 * unit, 14.0 * unit), 1.0 * unit, 1.0 * unit);
}

// The badge in a square `box`, ringed like the disc: light outside, dark
// inside, so that its edge shows on any panel and against the mark behind.
void paintBadge(QPainter& painter, ServiceLook look, const QRectF& box)
{
    const qreal outline = std::max(box.width() * 0.12, 1.0);
    // Leaves room for the rim's pen, which reaches one outline beyond the shape.
    const QRectF inner = box.adjusted(outline, outline, -outline, -outline);
    QPainterPath shape;
    // Error differs by its triangle as well as by its colour.
    if (look == ServiceLook::Error) {
        shape.moveTo(inner.center().x(), inner.top());
        shape.lineTo(inner.right(), inner.bottom());
        shape.lineTo(inner.left(), inner.bottom());
        shape.closeSubpath();
    } else {
        shape.addEllipse(inner);
    }
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on the path, so this one reaches a full outline outwards. The dark pen
    // below is half as wide and covers the inner part, which leaves half an outline of the light
    // rim showing outside.
    painter.setPen(QPen(kRim, 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(shape);
    painter.setBrush(badgeColour(look));
    painter.setPen(QPen(kDisc, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(shape);

    const qreal s = inner.width();
    const QPointF c = inner.center();
    const qreal stroke = std::max(s * 0.16, 1.0);
    QPen mark(kGlyph, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (look) {
    case ServiceLook::Running: {
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(c.x() - 0.24 * s, c.y() + 0.01 * s);
        tick.lineTo(c.x() - 0.06 * s, c.y() + 0.18 * s);
        tick.lineTo(c.x() + 0.25 * s, c.y() - 0.17 * s);
        painter.drawPath(tick);
        break;
    }
    case ServiceLook::Stopped: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kGlyph);
        const qreal side = 0.48 * s;
        painter.drawRect(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
        break;
    }
    case ServiceLook::Working: {
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        // The arc below is given in sixteenths of a degree, counter-clockwise: it starts at twelve
        // o'clock, turns 270 degrees and ends at three, leaving the upper right quarter open.
        const qreal r = 0.25 * s;
        // Three quarters of a ring: the usual "in progress" shape.
        painter.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16, 270 * 16);
        break;
    }
    case ServiceLook::Error: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kGlyph);
        // The exclamation mark's bar runs from 0.34 to 0.64 of the height and its dot from 0.72 to
        // 0.84, low down where the triangle is wide. The one-pixel floors keep both visible on
        // small badges.
        const qreal w = std::max(0.14 * s, 1.0);
        painter.drawRect(QRectF(c.x() - w / 2, inner.top() + 0.34 * s, w, 0.30 * s));
        painter.drawRect(QRectF(c.x() - w / 2, inner.top() + 0.72 * s, w, std::max(0.12 * s, 1.0)));
        break;
    }
    }
}

class ServiceMarkEngine final : public QIconEngine {
public:
    explicit ServiceMarkEngine(std::optional<ServiceLook> look)
        : m_look(look)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // The mark stays square and centred: a 40 x 22 rectangle gives a side of 22, placed 9 from
        // the left.
        const int side = std::min(rect.width(), rect.height());
        // The image is drawn with the target device's ratio, so it has enough pixels for the
        // logical rectangle it is painted into.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QImage image = drawServiceMark(m_look, side, ratio);
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawImage(target, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        const qreal ratio = scale > 0 ? scale : 1.0;
        // drawServiceMark() multiplies by the ratio again, so the side is first brought to logical
        // units: 44 at a ratio of 2 becomes 22, drawn as 44 pixels.
        const int side = static_cast<int>(std::lround(std::min(size.width(), size.height()) / ratio));
        // Without this, an empty size would still give an image, as drawServiceMark() makes at
        // least one pixel.
        if (side <= 0)
            return {};
        QImage image = drawServiceMark(m_look, side, ratio);
        if (size.width() != size.height()) {
            QImage framed(size, QImage::Format_ARGB32_Premultiplied);
            framed.fill(Qt::transparent);
            QPainter painter(&framed);
            painter.drawImage(QPointF((framed.width() - image.width()) / 2.0, (framed.height() - image.height()) / 2.0),
                              image);
            painter.end();
            framed.setDevicePixelRatio(ratio);
            image = framed;
        }
        return QPixmap::fromImage(image);
    }

    // Any size can be drawn, so the size asked for is the size available.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new ServiceMarkEngine(m_look); }
    QString key() const override { return QStringLiteral("vandril-service-mark"); }

private:
    std::optional<ServiceLook> m_look;
};

} // namespace

// The order of the tests is the priority. Work under way hides an old error, and an error shows
// whether or not the service runs. Not responding counts only while running: a stopped service
// without an error is Stopped.
ServiceLook serviceLook(bool working, bool running, const QString& lastError, bool responding)
{
    if (working)
        return ServiceLook::Working;
    if (!lastError.isEmpty() || (running && !responding))
        return ServiceLook::Error;
    return running ? ServiceLook::Running : ServiceLook::Stopped;
}

QString trayToolTip(const service::ServiceState& state)
{
    const QString status = statusLine(state).text;
    // An operation under way clears the error it is about to replace.
    const QString why = state.working ? QString() : state.lastError.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (why.isEmpty())
        return QCoreApplication::translate("StatusIcon", "Vandril \u2014 %1").arg(status);
    // The ellipsis counts towards the limit: 200 characters become 159 and the ellipsis, 160 in
    // all.
    const QString cut =
        why.size() > kToolTipErrorCharacters ? why.left(kToolTipErrorCharacters - 1) + QChar(0x2026) : why;
    // Both values go in with one arg() call, so a "%1" or "%2" inside the error text is not itself
    // replaced.
    return QCoreApplication::translate("StatusIcon", "Vandril \u2014 %1: %2").arg(status, cut);
}

QImage drawServiceMark(std::optional<ServiceLook> look, int size, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // At least one pixel, so that the image is valid and can be painted on; 22 at a ratio of 1.5
    // gives 33.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Everything in device pixels; one unit is a 22nd of the side.
    const qreal side = pixels;
    const qreal unit = side / 22.0;
    const qreal rim = std::max(side / 14.0, 1.0);
    // Moved in by half the rim, because the pen is centred on the edge and its outer half would
    // otherwise be clipped.
    const QRectF disc = QRectF(0, 0, side, side).adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2);
    painter.setPen(QPen(kRim, rim));
    painter.setBrush(kDisc);
    painter.drawEllipse(disc);
    paintGlyph(painter, unit);

    if (look) {
        // Larger at tray sizes, where a half-size badge leaves its sign a
        // few pixels wide.
        const qreal badge = std::round(side * (side <= 24 ? 0.58 : 0.5));
        // Set into the bottom right corner: at 22 pixels the badge is round(12.76) = 13 and starts
        // at 9, at 32 it is 16 and starts at 16.
        paintBadge(painter, *look, QRectF(side - badge, side - badge, badge, badge));
    }
    painter.end();
    // Set only after painting; until then the image's ratio is 1 and the painter's units are
    // device pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

QIcon serviceMarkIcon(std::optional<ServiceLook> look)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new ServiceMarkEngine(look));
}

} // namespace vandril::menubar
