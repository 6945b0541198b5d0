// The tray icon in each state: the drawn mark for trays that take pictures,
// and the theme's symbolic icon by name for trays that draw names.

#include "tray/tray_icon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>

namespace vandril::test {
namespace {

using menubar::ServiceLook;

constexpr ServiceLook kLooks[] = {ServiceLook::Running, ServiceLook::Stopped, ServiceLook::Working,
                                  ServiceLook::Error};

TEST(TrayIcon, CarriesTheSymbolicNameOnlyWhenTheThemeHasItAndTheMarkAtEverySize)
{
    for (const bool installed : {true, false}) {
        for (const ServiceLook look : kLooks) {
            SCOPED_TRACE(testing::Message() << "installed " << installed << ", look " << static_cast<int>(look));
            const QIcon icon = app::trayIcon(look, [&](const QString& name) {
                return installed && name.startsWith(QLatin1String("com.vandril.app-"));
            });
            EXPECT_EQ(icon.name(), installed ? app::trayIconName(look) : QString());
            EXPECT_TRUE(icon.name().isEmpty() || icon.name().endsWith(QLatin1String("-symbolic")));
            // The small sizes of a top bar are drawn for their size.
            const QList<QSize> sizes = icon.availableSizes();
            EXPECT_TRUE(sizes.contains(QSize(16, 16)));
            EXPECT_TRUE(sizes.contains(QSize(22, 22)));
            EXPECT_TRUE(sizes.contains(QSize(64, 64)));
            const QImage drawn = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage mark =
                menubar::drawServiceMark(look, 16).convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(drawn, mark) << "the pictures are the mark with its badge";
        }
    }
}

TEST(TrayIcon, OnlyTheDesktopsWhoseTraysTintSymbolicIconsAreOfferedTheirNames)
{
    struct Case {
        const char* desktop;
        bool tinted;
    };
    const Case cases[] = {
        {"GNOME", true},
        {"ubuntu:GNOME", true},
        {"KDE", true},
        {"Unity", true},
        {"gnome", true},
        {"sway", false},
        {"XFCE", false},
        {"", false},
        {"GNOME-Flashback:GNOME", true},
        {"LXQt", false},
        {"X-Cinnamon", false},
        {"KDEish", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        EXPECT_EQ(app::traysTintSymbolicIcons(QString::fromUtf8(c.desktop)), c.tinted);
    }
}

// The package installs these under their names in hicolor's symbolic folder.
TEST(TrayIcon, EveryStateHasASymbolicIconOfOneColourWithABadgeOfItsOwn)
{
    QSet<QByteArray> pictures;
    for (const ServiceLook look : kLooks) {
        const QString name = app::trayIconName(look);
        SCOPED_TRACE(name.toStdString());
        const QString path = QStringLiteral(VANDRIL_RESOURCES_DIR "/tray/") + name + QStringLiteral(".svg");
        ASSERT_TRUE(QFile::exists(path));
        QImageReader reader(path);
        reader.setScaledSize(QSize(32, 32));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        // A tray repaints a symbolic icon in its own colour: one colour,
        // nothing but its shapes tell the state.
        QSet<QRgb> colours;
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 255) {
                    colours.insert(pixel & 0xffffff);
                    ++inked;
                }
            }
        }
        EXPECT_EQ(colours.size(), 1);
        EXPECT_GT(inked, 32 * 32 / 8);
        pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), 4) << "each state looks different";
}

} // namespace
} // namespace vandril::test
