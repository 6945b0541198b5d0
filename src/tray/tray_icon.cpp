/*
 * Builds the tray's icon for each look of the service, able to travel both as a theme name and as
 * pictures. trayIcon wraps the drawn mark in an engine that paints it and also reports the name,
 * but only when the theme is said to have it. traysTintSymbolicIcons is a separate test on the
 * desktop's name.
 */
#include "tray/tray_icon.h"

#include <QIconEngine>
#include <QPainter>

namespace vandril::app {

namespace {

// The mark's pictures, under a theme name.
class NamedMarkEngine final : public QIconEngine {
public:
    NamedMarkEngine(menubar::ServiceLook look, QString name)
        : m_look(look)
        , m_mark(menubar::serviceMarkIcon(look))
        , m_name(std::move(name))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_mark.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_mark.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const qreal ratio = scale > 0 ? scale : 1.0;
        // `size` is in device pixels, while QIcon::pixmap with a ratio takes a logical size. A
        // request for 44x44 at scale 2 asks for 22x22 at ratio 2; without the division it would
        // come out twice too large.
        return m_mark.pixmap(size / ratio, ratio, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // A tray that takes pictures is sent one per size listed here: the
    // small ones drawn for their size rather than scaled down.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    QString iconName() override { return m_name; }
    QIconEngine* clone() const override { return new NamedMarkEngine(m_look, m_name); }
    QString key() const override { return QStringLiteral("vandril-tray-mark"); }

private:
    menubar::ServiceLook m_look;
    QIcon m_mark;
    QString m_name;
};

} // namespace

QString trayIconName(menubar::ServiceLook look)
{
    switch (look) {
    case menubar::ServiceLook::Running:
        return QStringLiteral("com.vandril.app-running-symbolic");
    case menubar::ServiceLook::Stopped:
        return QStringLiteral("com.vandril.app-stopped-symbolic");
    case menubar::ServiceLook::Working:
        return QStringLiteral("com.vandril.app-working-symbolic");
    case menubar::ServiceLook::Error:
        return QStringLiteral("com.vandril.app-error-symbolic");
    }
    return {};
}

QIcon trayIcon(menubar::ServiceLook look, const std::function<bool(const QString&)>& themeHas)
{
    const QString name = trayIconName(look);
    // Without a test function, or when the theme lacks the name, the engine reports an empty name
    // and only the pictures remain. The QIcon owns the engine.
    return QIcon(new NamedMarkEngine(look, themeHas && themeHas(name) ? name : QString()));
}

bool traysTintSymbolicIcons(QStringView currentDesktop)
{
    // The value is a colon-separated list, and an entry must match as a whole, in either case:
    // "ubuntu:GNOME" gives true, "XFCE" or an empty value false.
    for (const QStringView desktop : currentDesktop.split(u':')) {
        for (const QStringView tinting : {u"GNOME", u"KDE", u"Unity"}) {
            if (desktop.compare(tinting, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace vandril::app
