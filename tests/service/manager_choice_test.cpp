/*
 * Runs a table of override texts and probe results through the choice of manager: a recognised
 * override wins, otherwise the probe result decides.
 */
#include "service/manager_choice.h"

#include <gtest/gtest.h>

using namespace vandril::service;
using namespace Qt::StringLiterals;

TEST(ManagerChoice, SystemdWhenItAnswersUnlessOverridden)
{
    // Here override is the text a user may have set, and noted says whether the choice must
    // explain itself. For "runit" with nothing answering, launchctl is chosen with a note; with no
    // override the same choice comes without one.
    struct Case {
        const char* name;
        QString override;
        bool systemdAnswers;
        ManagerKind kind;
        bool noted;
    };
    const Case cases[] = {
        {"systemd answers", {}, true, ManagerKind::systemd, false},
        {"nothing answers", {}, false, ManagerKind::launchctl, false},
        {"forced systemd", u"systemd"_s, false, ManagerKind::systemd, false},
        {"forced launchctl", u"launchctl"_s, true, ManagerKind::launchctl, false},
        {"any case, spaces", u" SystemD "_s, false, ManagerKind::systemd, false},
        {"unknown, systemd answers", u"runit"_s, true, ManagerKind::systemd, true},
        {"unknown, nothing answers", u"runit"_s, false, ManagerKind::launchctl, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManagerChoice choice = chooseServiceManager(c.override, c.systemdAnswers);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(!choice.note.isEmpty(), c.noted);
    }
    // The table checks just whether a note is present; this pins its wording, which must name both
    // the rejected value and the manager used instead.
    EXPECT_EQ(chooseServiceManager(u"runit"_s, false).note,
              u"VANDRIL_SERVICE_MANAGER=runit is neither systemd nor launchctl; using launchctl"_s);
}
