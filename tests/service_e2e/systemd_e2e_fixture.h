#pragma once

// The systemd stories' fixture: a real systemd --user confined by
// tests/support/systemd_sandbox.sh, with a fresh home it reads its units from.

#include "platform/property_list.h"
#include "platform/tools.h"
#include "service/launch_agent.h"
#include "service/launchctl_service_manager.h"
#include "service/service_controller.h"
#include "service/systemd_service_manager.h"
#include "service/systemd_unit.h"
#include "controller_environment.h"
#include "free_port.h"
#include "systemctl.h"
#include "system_services.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <unistd.h>

namespace vandril::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

inline QString property(const QString& name)
{
    return unitProperty(QString(service::kSystemdUnitName), name);
}

// A new user's story under the real systemd --user, confined by
// tests/support/systemd_sandbox.sh, which also gives the run a fresh home
// that the manager reads its units from.
class SystemdEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("SYSTEMD_SANDBOX") != u"1"_s)
            GTEST_SKIP() << "runs only inside tests/support/systemd_sandbox.sh";
        bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(service::systemdAnswers(bus)) << "no systemd on the session bus";
        home = qEnvironmentVariable("HOME");
        bundle = {QStringLiteral(VANDRIL_TEST_BUNDLE_DIR), u"0.1.0"_s, u"1"_s};
        server = bundle.bundlePath + u"/Contents/Helpers/vandril"_s;
        ASSERT_TRUE(QFile::exists(server)) << qPrintable(server);
    }

    void TearDown() override
    {
        controller.reset();
        if (!home.isEmpty())
            systemctl({u"stop"_s, QString(service::kSystemdUnitName)});
        // Our supervisor only ever ran under this test's own state folder.
        if (qEnvironmentVariableIsSet("VANDRIL_LAUNCHD_STATE_DIR")) {
            QProcess::execute(platform::ToolPaths::forBundle(bundle).launchctl,
                              {u"bootout"_s, u"gui/%1/com.vandril.app"_s.arg(::getuid())});
            qunsetenv("VANDRIL_LAUNCHD_STATE_DIR");
        }
    }

    [[nodiscard]] service::ServiceManagerPointer systemdManager() const
    {
        const service::ServicePaths paths(platform::Folders::forHome(home));
        return std::make_shared<service::SystemdServiceManager>(
            bus,
            service::SystemdUnitFiles{platform::Folders::forHome(home).systemdUnits, paths.standardOutput,
                                      paths.standardError},
            system.clock);
    }

    [[nodiscard]] service::ServiceManagerPointer launchctlManager()
    {
        const service::ServicePaths paths(platform::Folders::forHome(home));
        return std::make_shared<service::LaunchctlServiceManager>(
            service::LaunchctlClient(&system.runner, platform::ToolPaths::forBundle(bundle).launchctl, ::getuid()),
            paths.supervisorLoginEntry);
    }

    void makeController(service::ServiceManagerPointer manager = {}, service::ServiceManagerPointer former = {})
    {
        controller = std::make_unique<service::ServiceController>(
            controllerEnvironment(home, bundle, system, manager ? manager : systemdManager(), former));
    }

    [[nodiscard]] qint64 mainPid() { return property(u"MainPID"_s).toLongLong(); }

    // A LaunchAgent that names only the port: the install keeps it.
    void writeAgentNaming(quint16 port) const
    {
        const service::ServicePaths paths(platform::Folders::forHome(home));
        QDir().mkpath(paths.launchAgentsFolder);
        QFile agent(paths.launchAgentFile);
        ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
        agent.write(platform::writeXmlPropertyList(QVariantMap
                        {{u"EnvironmentVariables"_s, QVariantMap{{u"PORT"_s, QString::number(port)}}}})
                        .value());
    }

    // The unit's environment as systemd reads it, for the port it serves on.
    [[nodiscard]] static bool unitServesOn(quint16 port)
    {
        return property(u"Environment"_s).split(u' ').contains(u"PORT=%1"_s.arg(port));
    }

    // The built-in server installed and running on a port of its own.
    void installOnAFreePort()
    {
        ASSERT_NO_FATAL_FAILURE(writeAgentNaming(freePort()));
        makeController();
        ASSERT_TRUE(runTask(controller->install(server), 60s).value_or(Result<void>(Error{})).ok());
        ASSERT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    }

    // Leaves the shared home as a first launch finds it, for the next story.
    void removeEverything()
    {
        if (controller) {
            // Even between two restarts of a crash loop, removal leaves no job.
            ASSERT_TRUE(runTask(controller->uninstall(), 60s));
            EXPECT_EQ(property(u"LoadState"_s), u"not-found"_s);
            EXPECT_NE(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);
        }
        controller.reset();
        QDir(home + u"/.local/share/Vandril"_s).removeRecursively();
        system.preferences.m_values.clear();
    }

    QDBusConnection bus{QString()};
    QString home;
    platform::BundleInfo bundle;
    QString server;
    SystemServices system;
    std::unique_ptr<service::ServiceController> controller;
};

} // namespace vandril::test
