#include "shared/menu_bar_icon.h"

#include <gtest/gtest.h>

using vandril::app::loadMenuBarIcon;

TEST(MenuBarIcon, BundledImageIsATemplate)
{
    const QIcon icon = vandril::app::menuBarIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.isMask());
    EXPECT_FALSE(icon.pixmap(22, 22).isNull());
}

TEST(MenuBarIcon, FallsBackThroughTheChain)
{
    // No resource and no themed symbol: an empty icon, still a template.
    const QIcon empty = loadMenuBarIcon(QStringLiteral(":/no-such-image.svg"), {QStringLiteral("no-such-symbol")});
    EXPECT_TRUE(empty.pixmap(22, 22).isNull());
    EXPECT_TRUE(empty.isMask());

}

TEST(MenuBarIcon, TheLaunchersIconTravelsAsAPicture)
{
    const QImage image = vandril::app::appIconImage(64);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(64, 64));
    // Its disc is opaque in the middle and clear in the corners.
    EXPECT_EQ(qAlpha(image.pixel(32, 32)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}
