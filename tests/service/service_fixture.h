#pragma once

#include "platform/property_list.h"
#include "service/launch_agent.h"
#include "service/launchctl_service_manager.h"
#include "service/service_controller.h"
#include "fake_clock.h"
#include "service_fakes.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace vandril::test {

// A controller over a throw-away home folder and fake platform services.
// Nothing starts by itself unless a test asks for it.
class ServiceFixture : public ::testing::Test {
protected:
    service::ServiceEnvironment environment(bool launchSequence = false, bool pollLoop = false)
    {
        service::ServiceEnvironment env;
        env.user = {home.folders(), 501};
        env.user.folders.systemServer = home.file(QStringLiteral("SystemLibrary/Vandril"));
        env.bundle = {home.file(QStringLiteral("App")), QStringLiteral("1.2.3"), QStringLiteral("42")};
        env.tools.launchctl = QStringLiteral("/fake/launchctl");
        env.services = {&preferences, &logger, &launchctl, &http, &clock, &watcher, &loginItem};
        env.manager = std::make_shared<service::LaunchctlServiceManager>(
            service::LaunchctlClient(&launchctl, env.tools.launchctl, env.user.uid));
        // Nothing holds a port in this fake world.
        env.portOwner = [](quint16) { return std::optional<platform::PortOwner>(); };
        env.startLaunchSequence = launchSequence;
        env.startPollLoop = pollLoop;
        return env;
    }

    std::unique_ptr<service::ServiceController> makeController(service::ServiceHooks hooks = {})
    {
        return std::make_unique<service::ServiceController>(environment(), std::move(hooks));
    }

    [[nodiscard]] QString agentPath() const { return service::ServicePaths(home.folders()).launchAgentFile; }

    void writeAgent(const QVariantMap& dictionary)
    {
        const auto xml = platform::writeXmlPropertyList(dictionary);
        ASSERT_TRUE(xml.ok());
        home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"), xml.value());
    }

    void writeAgentWithPort(const QString& port)
    {
        writeAgent({{QStringLiteral("Label"), QStringLiteral("com.vandril.app")},
                    {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), port}}}});
    }

    [[nodiscard]] QVariantMap readAgent() const
    {
        return service::readLaunchAgentDictionary(agentPath()).value_or(QVariantMap{});
    }

    // An executable with an optional package.json build number beside it.
    QString makeExecutable(const QString& relative, std::optional<int> build = std::nullopt)
    {
        home.write(relative, "#!/bin/sh\nexit 0\n");
        const QString path = home.file(relative);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (build) {
            const QString folder = relative.section(QLatin1Char('/'), 0, -2);
            home.write(folder + QStringLiteral("/package.json"),
                       QStringLiteral("{\"buildNumber\": %1}").arg(*build).toUtf8());
        }
        return path;
    }

    FakeClock clock;
    TempHome home;
    MemoryPreferences preferences;
    RecordingLogger logger;
    FakeLaunchctl launchctl;
    FakeHttpClient http;
    FakeFileWatcher watcher;
    FakeLoginItem loginItem;
};

} // namespace vandril::test
