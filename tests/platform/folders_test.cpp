/*
 * Pins the paths that Folders derives from three starting points: a process environment, a bare
 * home folder and a macOS home. The environment test writes down two expected layouts, one with
 * the fallbacks and one with each base moved, and runs several environments against them. The
 * other two tests compare fixed strings. Nothing here touches the disk, so the paths need not
 * exist.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

namespace vandril::platform {
namespace {

// Builds an environment that holds just the given pairs, so nothing set in the session running the
// tests can reach Folders::xdg. A name given twice keeps its last value.
QProcessEnvironment environment(std::initializer_list<std::pair<QString, QString>> variables)
{
    QProcessEnvironment result(QProcessEnvironment::InheritFromParent);
    result.clear();
    for (const auto& [name, value] : variables)
        result.insert(name, value);
    return result;
}

TEST(Folders, XdgBaseDirectoriesWithTheirFallbacks)
{
    struct Case {
        const char* name;
        QProcessEnvironment environment;
        Folders expected;
    };
    // The layout when HOME is the one usable variable: data goes under .local/share, state under
    // .local/state, configuration under .config, and temporary files to /tmp.
    Folders fresh;
    fresh.home = u"/home/me"_s;
    fresh.launchAgents = u"/home/me/.local/share/LaunchAgents"_s;
    fresh.logs = u"/home/me/.local/state/Vandril"_s;
    // userLogs is the state folder itself, and logs is the application's own folder inside it.
    // Both must move together when XDG_STATE_HOME changes.
    fresh.userLogs = u"/home/me/.local/state"_s;
    fresh.defaultData = u"/home/me/.local/share/Vandril"_s;
    fresh.autostart = u"/home/me/.config/autostart"_s;
    fresh.temporary = u"/tmp"_s;
    fresh.systemServer = u"/usr/local/lib/vandril"_s;

    // Starts as a copy, so the two fields not reassigned below, home and systemServer, are
    // expected to stay put whatever the XDG variables say.
    Folders moved = fresh;
    moved.launchAgents = u"/xdg/data/LaunchAgents"_s;
    moved.defaultData = u"/xdg/data/Vandril"_s;
    moved.logs = u"/xdg/state/Vandril"_s;
    moved.userLogs = u"/xdg/state"_s;
    moved.autostart = u"/xdg/config/autostart"_s;
    moved.temporary = u"/scratch"_s;

    // An empty or relative value counts as unset, so those cases expect the fallbacks. A trailing
    // slash must not double: /xdg/data/ has to give /xdg/data/LaunchAgents, and a HOME of
    // /home/me/ has to come out as /home/me.
    const Case cases[] = {
        {"fresh home", environment({{u"HOME"_s, u"/home/me"_s}}), fresh},
        {"empty values", environment({{u"HOME"_s, u"/home/me"_s}, {u"XDG_DATA_HOME"_s, {}}, {u"XDG_STATE_HOME"_s, {}},
                                      {u"XDG_CONFIG_HOME"_s, {}}, {u"TMPDIR"_s, {}}}),
         fresh},
        // Relative values are invalid by the base-directory rules.
        {"relative values", environment({{u"HOME"_s, u"/home/me"_s}, {u"XDG_DATA_HOME"_s, u"data"_s},
                                         {u"XDG_STATE_HOME"_s, u"./state"_s}, {u"XDG_CONFIG_HOME"_s, u"cfg"_s},
                                         {u"TMPDIR"_s, u"tmp"_s}}),
         fresh},
        {"every variable set", environment({{u"HOME"_s, u"/home/me"_s}, {u"XDG_DATA_HOME"_s, u"/xdg/data"_s},
                                            {u"XDG_STATE_HOME"_s, u"/xdg/state"_s},
                                            {u"XDG_CONFIG_HOME"_s, u"/xdg/config"_s}, {u"TMPDIR"_s, u"/scratch"_s}}),
         moved},
        {"trailing slashes", environment({{u"HOME"_s, u"/home/me/"_s}, {u"XDG_DATA_HOME"_s, u"/xdg/data/"_s},
                                          {u"XDG_STATE_HOME"_s, u"/xdg/state/"_s},
                                          {u"XDG_CONFIG_HOME"_s, u"/xdg/config/"_s}, {u"TMPDIR"_s, u"/scratch/"_s}}),
         moved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are compared one by one, so a failure shows which path is wrong and the trace
        // shows for which environment.
        const Folders folders = Folders::xdg(c.environment);
        EXPECT_EQ(folders.home, c.expected.home);
        EXPECT_EQ(folders.launchAgents, c.expected.launchAgents);
        EXPECT_EQ(folders.logs, c.expected.logs);
        EXPECT_EQ(folders.userLogs, c.expected.userLogs);
        EXPECT_EQ(folders.defaultData, c.expected.defaultData);
        EXPECT_EQ(folders.autostart, c.expected.autostart);
        EXPECT_EQ(folders.temporary, c.expected.temporary);
        EXPECT_EQ(folders.systemServer, c.expected.systemServer);
    }
}

TEST(Folders, AFreshHomeIgnoresTheSessionsVariables)
{
    // The session running the tests may well set XDG_DATA_HOME; a fresh
    // home's layout never follows it.
    const Folders folders = Folders::forHome(u"/home/new"_s);
    EXPECT_EQ(folders.launchAgents, u"/home/new/.local/share/LaunchAgents"_s);
    EXPECT_EQ(folders.logs, u"/home/new/.local/state/Vandril"_s);
    EXPECT_EQ(folders.defaultData, u"/home/new/.local/share/Vandril"_s);
}

TEST(Folders, TheMacOSLibraryTree)
{
    const Folders folders = Folders::library(u"/Users/me"_s);
    EXPECT_EQ(folders.launchAgents, u"/Users/me/Library/LaunchAgents"_s);
    EXPECT_EQ(folders.logs, u"/Users/me/Library/Logs/Vandril"_s);
    EXPECT_EQ(folders.userLogs, u"/Users/me/Library/Logs"_s);
    EXPECT_EQ(folders.defaultData, u"/Users/me/Library/Application Support/Vandril"_s);
    // The home given here has no influence on temporary and systemServer: both are fixed paths
    // outside it.
    EXPECT_EQ(folders.temporary, u"/tmp"_s);
    EXPECT_EQ(folders.systemServer, u"/Library/Vandril"_s);
    // An empty path says that this layout has no autostart folder; code that uses the field has to
    // expect that.
    EXPECT_TRUE(folders.autostart.isEmpty());
}

} // namespace
} // namespace vandril::platform
