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
