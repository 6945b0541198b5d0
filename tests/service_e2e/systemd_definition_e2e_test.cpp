// What systemd does with our definition of the job beyond running it: a mask,
// its own record of start at login, drop-ins.

#include "service/job_notes.h"
#include "systemd_e2e_fixture.h"

#include <sys/stat.h>

using namespace vandril;
using namespace vandril::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// A unit masked by the user (a link to /dev/null in our unit's place) is
// their decision: the app never writes through the link, never removes it,
// starts nothing and says why.
TEST_F(SystemdEndToEnd, AMaskIsNeverWrittenThroughNorUndone)
{
    const service::ServicePaths paths(platform::Folders::forHome(home));
    const QString unitFile = home + u"/.config/systemd/user/com.vandril.app.service"_s;
    QFile::remove(unitFile);
    systemctl({u"daemon-reload"_s});
    systemctl({u"mask"_s, QString(service::kSystemdUnitName)});
    ASSERT_EQ(QFileInfo(unitFile).symLinkTarget(), u"/dev/null"_s) << "systemctl did not mask the unit";
    const auto stillMasked = [&] {
        struct stat null {};
        return QFileInfo(unitFile).isSymLink() && QFileInfo(unitFile).symLinkTarget() == u"/dev/null"_s
            && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode);
    };

    ASSERT_NO_FATAL_FAILURE(writeAgentNaming(freePort()));
    makeController();
    runTask(controller->install(server), 90s);
    EXPECT_TRUE(stillMasked());
    EXPECT_FALSE(controller->state().running);
    EXPECT_TRUE(controller->state().masked);
    EXPECT_EQ(controller->state().lastError, service::maskedText(u"systemd"_s));
    EXPECT_NE(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);

    // The report's own load attempt writes nothing either.
    const auto loaded = runTask(controller->serviceManager()->load(paths.launchAgentFile), 30s);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->ok());
    EXPECT_TRUE(loaded->output.contains(u"masked"_s)) << qPrintable(loaded->output);
    EXPECT_TRUE(stillMasked());

    // Nor does a removal take the mask away.
    ASSERT_TRUE(runTask(controller->uninstall(), 60s));
    EXPECT_TRUE(stillMasked());
    systemctl({u"unmask"_s, QString(service::kSystemdUnitName)});
    EXPECT_FALSE(QFileInfo::exists(unitFile) || QFileInfo(unitFile).isSymLink());
    controller.reset();
    QDir(home + u"/.local/share/Vandril"_s).removeRecursively();
    system.preferences.m_values.clear();
}

// "Start at Login" is the unit's enablement as systemd has it, whoever
// changed it; a launch turns it on again where the user wants it.
TEST_F(SystemdEndToEnd, StartAtLoginIsWhatSystemdSaysAndLaunchRepairsIt)
{
    ASSERT_NO_FATAL_FAILURE(installOnAFreePort());
    EXPECT_TRUE(controller->state().startAtLogin);

    // By hand, behind the app's back.
    systemctl({u"disable"_s, u"com.vandril.app"_s});
    ASSERT_TRUE(runTask(controller->refreshStatus(), 30s));
    EXPECT_FALSE(controller->state().startAtLogin);

    // The app's own switch, both ways, read back from systemd.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        ASSERT_TRUE(runTask(controller->setStartAtLogin(on), 30s));
        EXPECT_EQ(systemctl({u"is-enabled"_s, u"com.vandril.app"_s}), on ? u"enabled"_s : u"disabled"_s);
        ASSERT_TRUE(runTask(controller->refreshStatus(), 30s));
        EXPECT_EQ(controller->state().startAtLogin, on);
    }

    // Left disabled (an install cut short, say) while the LaunchAgent wants it.
    systemctl({u"disable"_s, u"com.vandril.app"_s});
    makeController();
    ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch(), 90s).has_value());
    EXPECT_EQ(systemctl({u"is-enabled"_s, u"com.vandril.app"_s}), u"enabled"_s);
    EXPECT_TRUE(controller->state().startAtLogin);
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);

    removeEverything();
}

// A drop-in that runs something else: the app says the unit is overridden,
// and a process that runs is not taken for a server that answers.
TEST_F(SystemdEndToEnd, AnOverriddenUnitIsSaidSo)
{
    ASSERT_NO_FATAL_FAILURE(installOnAFreePort());
    EXPECT_EQ(controller->state().overriddenBy, QString());

    const QString dropIns = home + u"/.config/systemd/user/com.vandril.app.service.d"_s;
    ASSERT_TRUE(QDir().mkpath(dropIns));
    {
        QFile dropIn(dropIns + u"/other.conf"_s);
        ASSERT_TRUE(dropIn.open(QIODevice::WriteOnly));
        dropIn.write("[Service]\nExecStart=\nExecStart=/bin/sleep 1000\n");
    }
    systemctl({u"daemon-reload"_s});
    ASSERT_TRUE(runTask(controller->stop(), 60s));
    ASSERT_TRUE(runTask(controller->start(), 60s));
    EXPECT_TRUE(controller->state().running);
    EXPECT_EQ(controller->state().overriddenBy, u"drop-ins %1/other.conf"_s.arg(dropIns));
    EXPECT_FALSE(runTask(controller->waitForHealth(3.0), 30s).value_or(true)) << "something else answers";
    const auto described = runTask(controller->serviceManager()->describe(), 30s);
    ASSERT_TRUE(described.has_value());
    EXPECT_TRUE(described->text.contains(u"Drop-ins: %1/other.conf"_s.arg(dropIns))) << qPrintable(described->text);

    QDir(dropIns).removeRecursively();
    systemctl({u"daemon-reload"_s});
    removeEverything();
}
