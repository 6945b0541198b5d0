/*
 * Checks that the paths built for a bundle take launchctl from its Contents/Helpers folder and
 * keep fixed system locations for lsof, socketfilterfw, pfctl and log, with the space in the
 * bundle path passed through unescaped.
 */
#include "platform/tools.h"

#include "platform/bundle_info.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vandril::platform {
namespace {

TEST(ToolPaths, ServiceManagerComesFromTheBundleTheRestKeepTheirSystemPaths)
{
    BundleInfo bundle;
    bundle.bundlePath = u"/opt/My Vandril"_s;
    const ToolPaths paths = ToolPaths::forBundle(bundle);
    EXPECT_EQ(paths.launchctl, u"/opt/My Vandril/Contents/Helpers/launchctl"_s);
    EXPECT_EQ(paths.lsof, u"/usr/sbin/lsof"_s);
    EXPECT_EQ(paths.socketfilterfw, u"/usr/libexec/ApplicationFirewall/socketfilterfw"_s);
    EXPECT_EQ(paths.pfctl, u"/sbin/pfctl"_s);
    EXPECT_EQ(paths.log, u"/usr/bin/log"_s);
}

} // namespace
} // namespace vandril::platform
