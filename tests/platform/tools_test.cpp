/*
 * Checks that a bundle path with a space in it reaches both helper paths unescaped and unquoted,
 * with Contents/Helpers and the program's name appended to it.
 */
#include "platform/tools.h"

#include "platform/bundle_info.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vandril::platform {
namespace {

TEST(ToolPaths, TheHelpersComeFromTheBundle)
{
    BundleInfo bundle;
    bundle.bundlePath = u"/opt/My Vandril"_s;
    const ToolPaths paths = ToolPaths::forBundle(bundle);
    EXPECT_EQ(paths.launchctl, u"/opt/My Vandril/Contents/Helpers/launchctl"_s);
    EXPECT_EQ(paths.webWindow, u"/opt/My Vandril/Contents/Helpers/vandril-web-window"_s);
}

} // namespace
} // namespace vandril::platform
