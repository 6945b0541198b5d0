/*
 * Picks an icon from a resource file or, failing that, from the desktop's icon theme, and renders
 * the application's own icon as an image.
 */
#include "shared/menu_bar_icon.h"

#include <QFile>

namespace vandril::app {

QIcon loadMenuBarIcon(const QString& resourcePath, const QStringList& themeNames)
{
    QIcon icon;
    if (QFile::exists(resourcePath))
        icon = QIcon(resourcePath);
    // Earlier names win, and a resource that gave an icon skips the loop. A name the theme lacks
    // is passed over for the next.
    for (qsizetype i = 0; icon.isNull() && i < themeNames.size(); ++i) {
        if (QIcon::hasThemeIcon(themeNames.at(i)))
            icon = QIcon::fromTheme(themeNames.at(i));
    }
    icon.setIsMask(true);
    return icon;
}

QIcon menuBarIcon()
{
    // Freedesktop icon themes have no "scope"; these are its nearest kin.
    static const QIcon icon = loadMenuBarIcon(QStringLiteral(":/MenuBarIcon.svg"),
                                              {QStringLiteral("scope"), QStringLiteral("network-server"),
                                               QStringLiteral("system-search")});
    return icon;
}

QImage appIconImage(int size)
{
    return QIcon(QStringLiteral(":/com.vandril.app.svg")).pixmap(QSize(size, size)).toImage();
}

} // namespace vandril::app
