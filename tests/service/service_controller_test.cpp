/*
 * Checks which signals reach a listener that knows the controller alone. Each row prepares a clean
 * service, connects a counter to five signals, acts on the controller, and compares the names
 * heard with those expected. The launch sequence starts by itself, so that row acts through the
 * environment and waits for the closing signal.
 */
#include "service_fixture.h"

#include <functional>

using namespace vandril;
using namespace vandril::test;

// The views and the application listen to the controller alone: whatever a
// piece behind it announces reaches them from there, once.
class Controller : public ServiceFixture {};

TEST_F(Controller, PassesOnWhatItsPiecesAnnounce)
{
    struct Case {
        const char* name;
        bool builtInServer;
        bool launchSequence;
        // Runs once the listeners are connected. For the launch sequence it is empty, as the
        // controller does the work unasked.
        std::function<void(service::ServiceController&)> act;
        QStringList heard; // each once, in any order
    };
    const Case cases[] = {
        {"a status refresh finds the server running", false, false,
         [this](service::ServiceController& c) {
             // The job comes up behind the controller's back, so the refresh has a change to find
             // and stateChanged is due.
             launchctl.loaded = launchctl.running = true;
             ASSERT_TRUE(runTask(c.refreshStatus()));
         },
         {QStringLiteral("stateChanged"), QStringLiteral("statusRefreshed")}},
        {"an install", true, false,
         [](service::ServiceController& c) {
             // Found because the row puts an executable under the bundle folder that environment()
             // names.
             const auto server = c.builtInServerExecutable();
             ASSERT_TRUE(server);
             ASSERT_TRUE(runTask(c.install(*server)));
         },
         {QStringLiteral("stateChanged"), QStringLiteral("statusRefreshed"), QStringLiteral("installed")}},
        {"a set up without a built-in server", false, false, [](service::ServiceController& c) { c.setUp(); },
         {QStringLiteral("serverExecutableNeeded")}},
        {"the launch sequence, the service removed by the user", true, true, [](service::ServiceController&) {},
         {QStringLiteral("statusRefreshed"), QStringLiteral("launchSequenceFinished")}},
    };
    const QString server = QStringLiteral("App/Contents/Helpers/vandril");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Launchctl, the LaunchAgent and the preference outlive a row, so all three are put back.
        // The preference matters most to the last row: a built-in server is there, yet neither
        // installed nor stateChanged may be heard.
        launchctl = {};
        QFile::remove(agentPath());
        preferences.setValue(service::PreferenceKeys::serviceRemovedByUser, true);
        if (c.builtInServer)
            makeExecutable(server, 42);
        else
            QFile::remove(home.file(server));
        auto controller = std::make_unique<service::ServiceController>(environment(c.launchSequence));
        QMap<QString, int> heard;
        // Generic because the signals differ in their parameters; the slot takes none, which Qt
        // allows. The name is captured by copy, as the reference may be to a temporary that ends
        // with the call.
        const auto listen = [&](auto signal, const QString& name) {
            QObject::connect(controller.get(), signal, controller.get(), [&heard, name] { ++heard[name]; });
        };
        listen(&service::ServiceController::stateChanged, QStringLiteral("stateChanged"));
        listen(&service::ServiceController::statusRefreshed, QStringLiteral("statusRefreshed"));
        listen(&service::ServiceController::installed, QStringLiteral("installed"));
        listen(&service::ServiceController::serverExecutableNeeded, QStringLiteral("serverExecutableNeeded"));
        listen(&service::ServiceController::launchSequenceFinished, QStringLiteral("launchSequenceFinished"));

        c.act(*controller);
        if (c.launchSequence) {
            // Rows without a launch sequence skip this wait, so their signals must have come by
            // the time act returns.
            ASSERT_TRUE(waitUntil([&] { return heard.contains(QStringLiteral("launchSequenceFinished")); }));
        }
        QStringList names = heard.keys();
        QStringList expected = c.heard;
        names.sort();
        expected.sort();
        EXPECT_EQ(names, expected);
        for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
            // These two may be heard several times during one action, so their number is left
            // open; the others must come exactly once.
            if (it.key() != QStringLiteral("stateChanged") && it.key() != QStringLiteral("statusRefreshed")) {
                EXPECT_EQ(it.value(), 1) << qPrintable(it.key());
            }
        }
    }
}
