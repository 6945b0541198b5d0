#pragma once

#include "diagnostics/diagnostics_report.h"
#include "platform/process_runner.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>

namespace vandril::test {

// Answers each tool by its file name and first argument ("launchctl print",
// "ufw status"); anything unscripted prints nothing and succeeds.
class ScriptedTools final : public platform::ProcessRunner {
public:
    QCoro::Task<platform::ProcessResult> run(QString path, QStringList arguments, std::chrono::milliseconds timeout) override
    {
        const QString key = QFileInfo(path).fileName() + QLatin1Char(' ') + arguments.value(0);
        calls << key;
        timeouts << timeout;
        co_return answers.value(key, platform::ProcessResult{});
    }

    QHash<QString, platform::ProcessResult> answers;
    QStringList calls;
    QList<std::chrono::milliseconds> timeouts;
};

// Every tool "installed" under /fake; which ones exist is up to the test.
inline platform::DiagnosticTools fakeTools()
{
    platform::DiagnosticTools tools;
    tools.ss = QStringLiteral("/fake/ss");
    tools.nft = QStringLiteral("/fake/nft");
    tools.journalctl = QStringLiteral("/fake/journalctl");
    return tools;
}

} // namespace vandril::test
