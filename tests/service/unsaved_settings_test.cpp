#include "service_fixture.h"

#include "service/launch_agent.h"
#include "service/service_paths.h"

#include <functional>

using namespace vandril;
using namespace vandril::test;

// A settings file that cannot be written loses every change, so the launch
// must not act on what it could not record.
class UnsavedSettings : public ServiceFixture {};

TEST_F(UnsavedSettings, ReconciliationDoesNotRepeatWhatItCouldNotRecord)
{
    const QString unsaved = QStringLiteral("/home/user/.config/Vandril/Vandril.conf");
    struct Case {
        const char* name;
        bool agentInstalled;
        std::function<void(test::MemoryPreferences&)> stored;
        int bootstraps;
        int kickstarts;
    };
    const Case cases[] = {
        // The build was never recorded: without the fault every launch restarted the server.
        {"installed, build never recorded", true, [](test::MemoryPreferences&) {}, 0, 0},
        {"installed, older build recorded", true,
         [](test::MemoryPreferences& p) { p.m_values.insert(QStringLiteral("vandril.serviceBuild"), QStringLiteral("41")); }, 0, 0},
        // The removal was never recorded: without the fault the next launch reinstalled it.
        {"uninstalled", false, [](test::MemoryPreferences&) {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launchctl.calls.clear();
        preferences.m_values.clear();
        preferences.failingFile = unsaved;
        c.stored(preferences);
        const QString server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
        QFile::remove(agentPath());
        launchctl.loaded = launchctl.running = c.agentInstalled;
        if (c.agentInstalled) {
            ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
        }

        auto controller = makeController();
        ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch()));
        EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), c.bootstraps);
        EXPECT_EQ(launchctl.count(QStringLiteral("kickstart")), c.kickstarts);
        EXPECT_EQ(QFile::exists(agentPath()), c.agentInstalled);
        EXPECT_EQ(controller->state().settingsError, QStringLiteral("Settings cannot be saved: ") + unsaved);
        EXPECT_TRUE(logger.errors.contains(controller->state().settingsError));
    }
}

TEST_F(UnsavedSettings, SavedSettingsClearTheWarning)
{
    preferences.failingFile = QStringLiteral("/x/Vandril.conf");
    auto controller = makeController();
    // Another writer of the same preferences (the application's settings)
    // says when it has written.
    preferences.setValue(QStringLiteral("vandril.openWindowAtLaunch"), true);
    controller->noteSettingsSaved();
    EXPECT_FALSE(controller->state().settingsError.isEmpty());
    preferences.failingFile.clear();
    preferences.setValue(QStringLiteral("vandril.openWindowAtLaunch"), false);
    controller->noteSettingsSaved();
    EXPECT_TRUE(controller->state().settingsError.isEmpty());
}
