/*
 * Table test of how a service manager is picked from an override text and two facts about systemd:
 * whether it answers and whether it runs. Every row goes through chooseServiceManager, and the
 * returned kind and the presence of a note are compared. A recognised override beats both facts;
 * without one, either fact is enough for systemd, and launchctl is what remains.
 */
#include "service/manager_choice.h"

#include <gtest/gtest.h>

using namespace vandril::service;
using namespace Qt::StringLiterals;

TEST(ManagerChoice, SystemdWhenItAnswersOrRunsUnlessOverridden)
{
    struct Case {
        const char* name;
        QString override;
        bool systemdAnswers;
        bool systemdRuns; // its private socket takes connections
        ManagerKind kind;
        // Set for an override that names neither manager: it is then ignored, the two facts
        // decide, and the note reports it.
        bool noted;
    };
    const Case cases[] = {
        {"systemd answers", {}, true, true, ManagerKind::systemd, false},
        {"nothing answers, no user manager", {}, false, false, ManagerKind::launchctl, false},
        // The bus is down or frozen: the server systemd runs must not get a
        // second copy under our supervisor.
        {"the bus does not answer, the user manager runs", {}, false, true, ManagerKind::systemd, false},
        {"forced systemd", u"systemd"_s, false, false, ManagerKind::systemd, false},
        {"forced launchctl", u"launchctl"_s, true, true, ManagerKind::launchctl, false},
        {"forced launchctl while the bus does not answer", u"launchctl"_s, false, true, ManagerKind::launchctl, false},
        {"any case, spaces", u" SystemD "_s, false, false, ManagerKind::systemd, false},
        {"unknown, systemd answers", u"runit"_s, true, true, ManagerKind::systemd, true},
        {"unknown, the user manager runs", u"runit"_s, false, true, ManagerKind::systemd, true},
        {"unknown, nothing answers", u"runit"_s, false, false, ManagerKind::launchctl, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManagerChoice choice = chooseServiceManager(c.override, c.systemdAnswers, c.systemdRuns);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(!choice.note.isEmpty(), c.noted);
    }
    // The table checks just that a note exists; this pins its wording, which also names the
    // manager used in the end.
    EXPECT_EQ(chooseServiceManager(u"runit"_s, false, false).note,
              u"VANDRIL_SERVICE_MANAGER=runit is neither systemd nor launchctl; using launchctl"_s);
}
