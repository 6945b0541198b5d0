#include "launchctl_fixture.h"

#include <QDir>
#include <QFile>

namespace vandril::test {
namespace {

QVariantMap sleeper(bool runAtLoad)
{
    return {{QStringLiteral("ProgramArguments"), QStringList{QStringLiteral("/bin/sleep"), QStringLiteral("300")}},
            {QStringLiteral("RunAtLoad"), runAtLoad}};
}

// Enabling a job that runs at load promises it comes back at the next
// login, which only the autostart entry keeps: a configuration folder that
// cannot take it (read-only, or a file where its folder goes, which stops
// root as well) is a failed enable, and the listing says so, so that the
// switch never shows start at login on when nothing was saved.
TEST_F(LaunchctlTest, enableFailsWhenNothingCouldLoadTheJobAtLogin)
{
    const QString autostart = m_home + QStringLiteral("/.config/autostart");
    struct Case {
        const char* name;
        bool runAtLoad;
        bool blocked;
        int status;
        bool listedMissing;
    };
    const Case cases[] = {
        {"runs at load, the entry can be written", true, false, 0, false},
        {"runs at load, the entry cannot be written", true, true, 1, true},
        {"loaded on demand: nothing to keep at login", false, true, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString label = QStringLiteral("com.vandril.login%1").arg(++n);
        QDir(autostart).removeRecursively();
        QFile::remove(autostart);
        if (c.blocked) {
            QFile file(autostart);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString plist = writeAgent(label, sleeper(c.runAtLoad));
        ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);

        const ToolRun enable = launchctl({QStringLiteral("enable"), target(label)});
        EXPECT_EQ(enable.status, c.status) << qPrintable(enable.err);
        EXPECT_EQ(enable.err.contains(QStringLiteral("Enable failed: the service cannot start at login")),
                  c.status != 0)
            << qPrintable(enable.err);
        EXPECT_EQ(QFile::exists(autostart + QStringLiteral("/vandril-launchd.desktop")), !c.blocked);
        const ToolRun list = launchctl({QStringLiteral("list"), label});
        EXPECT_EQ(list.status, 0);
        EXPECT_EQ(list.out.contains(QStringLiteral("\t\"LoginEntry\" = false;\n")), c.listedMissing)
            << qPrintable(list.out);
        ASSERT_EQ(launchctl({QStringLiteral("bootout"), target(label)}).status, 0);
    }
    QFile::remove(autostart);
}

} // namespace
} // namespace vandril::test
