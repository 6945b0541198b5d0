// The last error a look at the service shows under our own supervisor: only
// what the last run wrote counts, once the supervisor says when it began.

#include "service_fixture.h"

#include <QDateTime>

namespace vandril::test {
namespace {

using namespace Qt::StringLiterals;

class SupervisedLastError : public ServiceFixture {};

TEST_F(SupervisedLastError, OnlyWhatTheLastRunWroteIsItsError)
{
    writeAgentWithPort(u"8080"_s);
    const auto controller = makeController();
    // An earlier run's complaint, before a clean stop.
    const QDateTime written = QDateTime::fromString(u"2026-03-01T10:00:00Z"_s, Qt::ISODate);
    const QString stale = u"Error: database locked"_s;
    home.write(QDir(home.path()).relativeFilePath(controller->paths().standardError), (stale + u'\n').toUtf8());
    {
        QFile file(controller->paths().standardError);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    struct Case {
        const char* name;
        QString startLine; // the listing's start time, empty when it has none
        QString error;
    };
    const auto startedAt = [&](int seconds) {
        return u"\t\"LastStartTime\" = %1;\n"_s.arg(written.addSecs(seconds).toMSecsSinceEpoch());
    };
    const Case cases[] = {
        {"the run that failed began after the line: silent", startedAt(30), u"The server exited with status 3."_s},
        {"the line is the failed run's own", startedAt(-30), u"The server exited with status 3: "_s + stale},
        {"a supervisor that says no start time", QString(), u"The server exited with status 3: "_s + stale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launchctl.answer = [&](const QStringList& arguments) -> std::optional<platform::ProcessResult> {
            if (arguments.value(0) != u"list"_s)
                return std::nullopt;
            // Loaded, no process: the last one exited with status 3.
            return platform::ProcessResult{
                u"{\n\t\"LastExitStatus\" = 768;\n"_s + c.startLine + u"\t\"Label\" = \"com.vandril.app\";\n};"_s, 0};
        };
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        EXPECT_EQ(controller->lastErrorForStatus(), c.error);
    }
}

} // namespace
} // namespace vandril::test
