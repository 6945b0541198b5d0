/*
 * Pins the rules, and the order between them, by which a launch decides what to do with the
 * installed service. One base state describes a healthy installation; each case copies it, applies
 * a small change and names the action expected. Many cases pair two conditions to show which one
 * wins, or remove one input to show that a rule then no longer applies.
 */
#include "service/service_policy.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vandril::service::ServicePolicy;

TEST(ServicePolicy, DecideLaunchAction)
{
    const QString bundled = QStringLiteral("/Apps/Vandril/Contents/Helpers/vandril");
    const QString system = QStringLiteral("/usr/local/lib/vandril/vandril");
    // Installed, up to date, nothing pending: the base most cases vary.
    LaunchState base;
    // Fields not set here keep their defaults, which for jobLoaded and preferencesSaved must be
    // true: the cases that depend on them turn them off. A different default would change the
    // outcome of cases that never mention them.
    base.plistInstalled = true;
    base.bundledBinary = bundled;
    // The system-wide server is recognised by its path, so an equally old server under /opt is
    // left alone.
    base.systemWideServer = system;
    base.programPath = bundled;
    base.programExists = true;
    // Both builds are equal, so no move is due until a case lowers programBuild. An unknown build
    // on either side also rules the move out, since there is nothing to compare.
    base.programBuild = 101;
    base.bundledBuild = 101;
    // Compared with appBuild as text: "41" against "42" means the application was updated. Unset
    // differs from empty: unset means no build was ever recorded, while two empty strings count as
    // equal and cause no restart.
    base.lastServiceBuild = QStringLiteral("42");
    base.appBuild = QStringLiteral("42");

    struct Case {
        const char* name;
        // A std::function rather than a plain function pointer, because some cases capture the
        // path constants above by reference.
        std::function<void(LaunchState&)> change;
        LaunchAction expected;
    };
    // The expected results fix an order. A missing agent or program is looked at first and leads
    // to install if there is a built-in server, then comes the move to that server, then the
    // restart marker, then the recorded build. For example, a marker with no recorded build and a
    // job that is not loaded still gives restartAfterUpdate, not finishInstall. Cases that begin
    // with s = {} throw the base away and start from the defaults, as on a machine with nothing
    // installed.
    const Case cases[] = {
        {"up to date", [](LaunchState&) {}, LaunchAction::refreshOnly},
        {"fresh machine", [](LaunchState& s) { s = {}; s.bundledBinary = QStringLiteral("/b/vandril"); },
         LaunchAction::install},
        {"fresh machine, removed by user",
         [](LaunchState& s) { s = {}; s.bundledBinary = QStringLiteral("/b/vandril"); s.removedByUser = true; },
         LaunchAction::refreshOnly},
        {"fresh machine, no built-in server", [](LaunchState& s) { s = {}; }, LaunchAction::refreshOnly},
        {"no agent: marker and builds not consulted",
         [](LaunchState& s) { s.plistInstalled = false; s.restartMarker = true; s.lastServiceBuild.reset(); },
         LaunchAction::install},
        {"program missing", [](LaunchState& s) { s.programExists = false; }, LaunchAction::install},
        {"program missing but removed by user flag is irrelevant",
         [](LaunchState& s) { s.programExists = false; s.removedByUser = true; }, LaunchAction::install},
        {"program missing without built-in server: no reinstall",
         [](LaunchState& s) { s.programExists = false; s.bundledBinary.reset(); }, LaunchAction::refreshOnly},
        {"older system-wide server",
         [&](LaunchState& s) { s.programPath = system; s.programBuild = 100; s.bundledBuild = 101; },
         LaunchAction::moveToBuiltInServer},
        {"an older server elsewhere is not the system-wide one",
         [&](LaunchState& s) { s.programPath = QStringLiteral("/opt/other/vandril"); s.programBuild = 100; s.bundledBuild = 101; },
         LaunchAction::refreshOnly},
        {"system-wide server as new as the built-in one",
         [&](LaunchState& s) { s.programPath = system; s.programBuild = 101; s.bundledBuild = 101; },
         LaunchAction::refreshOnly},
        {"system-wide server with unknown build",
         [&](LaunchState& s) { s.programPath = system; s.programBuild.reset(); }, LaunchAction::refreshOnly},
        {"built-in server unknown build",
         [&](LaunchState& s) { s.programPath = system; s.programBuild = 1; s.bundledBuild.reset(); },
         LaunchAction::refreshOnly},
        {"built-in server is the system-wide one",
         [&](LaunchState& s) {
             // Build 100 is older than 101, which would call for a move, but both paths name the
             // same file, so there is nowhere to move to.
             s.programPath = system;
             s.bundledBinary = system;
             s.programBuild = 100;
             s.bundledBuild = 101;
         },
         LaunchAction::refreshOnly},
        {"older server elsewhere is not moved",
         [](LaunchState& s) { s.programPath = QStringLiteral("/opt/vandril"); s.programBuild = 1; },
         LaunchAction::refreshOnly},
        {"move wins over the restart marker",
         [&](LaunchState& s) {
             // The base's bundledBuild of 101 stays in place, so 100 < 101 makes the move due at
             // the same time as the restart. The move has to win, or the older server would merely
             // be started again.
             s.programPath = system;
             s.programBuild = 100;
             s.restartMarker = true;
         },
         LaunchAction::moveToBuiltInServer},
        {"no program arguments counts as existing program",
         [](LaunchState& s) { s.programPath.reset(); s.programExists = true; s.programBuild.reset(); },
         LaunchAction::refreshOnly},
        {"restart marker", [](LaunchState& s) { s.restartMarker = true; }, LaunchAction::restartAfterUpdate},
        {"never recorded a build", [](LaunchState& s) { s.lastServiceBuild.reset(); },
         LaunchAction::restartAfterUpdate},
        // The first launch killed between writing the LaunchAgent and its first start.
        {"never recorded a build, job never loaded", [](LaunchState& s) { s.lastServiceBuild.reset(); s.jobLoaded = false; },
         LaunchAction::finishInstall},
        {"a recorded build does not ask whether the job is loaded",
         [](LaunchState& s) { s.jobLoaded = false; }, LaunchAction::refreshOnly},
        {"restart marker, job never loaded",
         [](LaunchState& s) { s.restartMarker = true; s.lastServiceBuild.reset(); s.jobLoaded = false; },
         LaunchAction::restartAfterUpdate},
        {"settings unsaved: never recorded a build, job never loaded",
         [](LaunchState& s) { s.preferencesSaved = false; s.lastServiceBuild.reset(); s.jobLoaded = false; },
         LaunchAction::refreshOnly},
        {"application updated", [](LaunchState& s) { s.lastServiceBuild = QStringLiteral("41"); },
         LaunchAction::restartAfterUpdate},
        {"no CFBundleVersion twice", [](LaunchState& s) { s.appBuild = QString(); s.lastServiceBuild = QString(); },
         LaunchAction::refreshOnly},
        {"installed without built-in server, builds differ",
         [](LaunchState& s) { s.bundledBinary.reset(); s.lastServiceBuild = QStringLiteral("1"); },
         LaunchAction::restartAfterUpdate},
        // Settings that cannot be saved: serviceBuild and serviceRemovedByUser never change.
        {"settings unsaved: application updated is not restarted every launch",
         [](LaunchState& s) { s.preferencesSaved = false; s.lastServiceBuild = QStringLiteral("41"); },
         LaunchAction::refreshOnly},
        {"settings unsaved: never recorded a build",
         [](LaunchState& s) { s.preferencesSaved = false; s.lastServiceBuild.reset(); }, LaunchAction::refreshOnly},
        {"settings unsaved: a removed service is not reinstalled",
         [](LaunchState& s) { s.preferencesSaved = false; s.plistInstalled = false; }, LaunchAction::refreshOnly},
        {"settings unsaved: the restart marker still restarts",
         [](LaunchState& s) { s.preferencesSaved = false; s.restartMarker = true; },
         LaunchAction::restartAfterUpdate},
        {"settings unsaved: a missing program is still repaired",
         [](LaunchState& s) { s.preferencesSaved = false; s.programExists = false; }, LaunchAction::install},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so that one change cannot leak into the next and the order of the
        // table does not matter.
        LaunchState state = base;
        c.change(state);
        // Comparing the names makes a failure print readable actions. toString gives C strings, so
        // EXPECT_STREQ is needed to compare their text and not their addresses.
        EXPECT_STREQ(toString(decideLaunchAction(state)), toString(c.expected));
    }
}
