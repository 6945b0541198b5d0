/*
 * Runs the diagnostics report against the launchctl tool and the server binary of the test bundle,
 * with HOME pointed at a temporary folder. The fixture redirects the environment, and the test
 * writes a LaunchAgent with a free port and asks for two reports in a fixed order. The first has
 * to start the server; the second, made with isRunning set, has to show it listening and logging.
 * TearDown boots the job out before it restores the environment.
 */
#include "diagnostics/diagnostics_report.h"
#include "platform/bundle_info.h"
#include "platform/process_runner.h"
#include "platform/property_list.h"
#include "platform/tools.h"
#include "service/launch_agent.h"
#include "service/launchctl_service_manager.h"
#include "test_support.h"
#include "free_port.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>

#include <unistd.h>

using namespace vandril;
using namespace vandril::diagnostics;
using namespace vandril::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A completed connection is enough, nothing is sent. The wait ends after 200 ms, so waitUntil can
// call this again and again while the server is still coming up.
bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

// A user whose service is installed but not loaded asks for a report: the
// report's bootstrap attempt really starts the server, and a second report
// then shows it loaded, listening and logging.
class DiagnosticsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const platform::BundleInfo bundle{QStringLiteral(VANDRIL_TEST_BUNDLE_DIR), u"0.1.0"_s, u"1"_s};
        launchctl = platform::ToolPaths::forBundle(bundle).launchctl;
        server = bundle.bundlePath + u"/Contents/Helpers/vandril"_s;
        ASSERT_TRUE(QFile::exists(launchctl));
        ASSERT_TRUE(QDir().mkpath(stateDir.path()));
        // TearDown reads these by position: HOME, XDG_CONFIG_HOME, then the state folder. They
        // have to be taken before the qputenv calls below overwrite them.
        saved = {qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME"), qgetenv("VANDRIL_LAUNCHD_STATE_DIR")};
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.file(u".config"_s).toUtf8());
        qputenv("VANDRIL_LAUNCHD_STATE_DIR", stateDir.path().toUtf8());
    }

    void TearDown() override
    {
        // Runs while the redirected variables are still set, so this launchctl inherits the same
        // state folder as the one that loaded the job. The exit code is ignored, as a test that
        // stopped early may have loaded nothing.
        QProcess::execute(launchctl, {u"bootout"_s, u"gui/%1/com.vandril.app"_s.arg(::getuid())});
        qputenv("HOME", saved[0]);
        qputenv("XDG_CONFIG_HOME", saved[1]);
        // qgetenv gives an empty array for an unset variable, so empty is taken as unset and the
        // variable is removed.
        if (saved[2].isEmpty())
            qunsetenv("VANDRIL_LAUNCHD_STATE_DIR");
        else
            qputenv("VANDRIL_LAUNCHD_STATE_DIR", saved[2]);
    }

    TempHome home;
    QTemporaryDir stateDir;
    QList<QByteArray> saved;
    QString launchctl;
    QString server;
};

TEST_F(DiagnosticsEndToEnd, ReportsOnTheRealServiceManagerAndServer)
{
    const service::ServicePaths paths(platform::Folders::forHome(home.path()));
    const quint16 port = freePort();
    QVariantMap agent = service::makeLaunchAgentDictionary(std::nullopt, u"com.vandril.app"_s, server,
                                                           paths.defaultDataFolder, paths.logsFolder);
    // toMap() returns a copy, so the nested map is changed and then inserted again. PORT joins the
    // variables the agent already has instead of replacing them.
    QVariantMap environment = agent.value(u"EnvironmentVariables"_s).toMap();
    environment.insert(u"PORT"_s, QString::number(port));
    agent.insert(u"EnvironmentVariables"_s, environment);
    home.write(QDir(home.path()).relativeFilePath(paths.launchAgentFile), platform::writeXmlPropertyList(agent).value());
    // As an installation leaves them.
    for (const QString& folder : {paths.logsFolder, paths.defaultDataFolder})
        ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* folder : {"Documents", "Desktop", "Downloads"})
        QDir().mkpath(home.file(QString::fromLatin1(folder)));

    ReportInputs inputs;
    inputs.paths = paths;
    inputs.dataFolder = paths.defaultDataFolder;
    inputs.port = port;
    inputs.isRunning = false;
    inputs.lastError = [] { return QString(); };
    platform::SystemProcessRunner runner;
    inputs.manager = std::make_shared<service::LaunchctlServiceManager>(service::LaunchctlClient(&runner, launchctl, ::getuid()));
    inputs.tools = platform::DiagnosticTools::find();

    const std::optional<QString> first = runTask(diagnosticsReport(inputs, runner), 120s);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->startsWith(u"=== Disk access ===\n\u2713 App data (DATA_DIR)"_s)) << qPrintable(*first);
    EXPECT_TRUE(first->contains(u"=== bootstrap attempt (code 0) ===\n"_s)) << qPrintable(*first);
    EXPECT_TRUE(first->contains(u"=== Plist (%1) ===\n"_s.arg(paths.launchAgentFile)));
    EXPECT_TRUE(first->contains(u"PORT"_s));
    // Code 0 only says that launchctl took the job. The server opens its port some time later,
    // hence the polling.
    ASSERT_TRUE(waitUntil([&] { return answers(port); }, 30s)) << "the bootstrap attempt did not start the server";

    // Let the server write its first lines.
    QNetworkAccessManager network;
    // Only the end of the request is awaited; its HTTP status is not checked.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(u"http://127.0.0.1:%1/api/v1/health"_s.arg(port)))));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 15s));
    const QString serverLog = service::ServicePaths::serverLog(paths.defaultDataFolder);
    // A new QFileInfo is built for each poll, because one object caches the size it has read.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(serverLog).size() > 0; }, 15s));

    inputs.isRunning = true;
    const std::optional<QString> second = runTask(diagnosticsReport(inputs, runner), 120s);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->contains(u"bootstrap attempt"_s));
    EXPECT_FALSE(second->contains(u"=== launchctl print ===\n(service not loaded)"_s)) << qPrintable(*second);
    EXPECT_TRUE(second->contains(u"=== %1 \u2014 last 200 lines ===\n"_s.arg(serverLog))) << qPrintable(*second);
    const qsizetype bindings = second->indexOf(u"=== Port bindings (HTTP %1) ===\n"_s.arg(port));
    ASSERT_GE(bindings, 0);
    EXPECT_NE(second->mid(bindings).section(u"\n\n"_s, 0, 0).indexOf(QString::number(port)), -1);
    EXPECT_FALSE(second->contains(u"nothing listening"_s)) << qPrintable(*second);
    EXPECT_FALSE(second->endsWith(u'\n'));
}
