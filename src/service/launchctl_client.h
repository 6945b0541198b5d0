#pragma once

#include "platform/process_runner.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vandril::service {

// The service manager's command line for our one job: its commands and the
// targets gui/<uid> and gui/<uid>/com.vandril.app. A plain value; every call
// works on its own copy, so the owner may go away while a call is suspended.
class LaunchctlClient {
public:
    // `launchctl list <label>` answered without starting the tool: what the
    // tool would print and return.
    using InProcessList = std::function<platform::ProcessResult(const QString& label)>;

    // With `listInProcess`, list() calls it instead of the tool.
    LaunchctlClient(platform::ProcessRunner* runner, QString tool, uint uid, InProcessList listInProcess = {});

    [[nodiscard]] QString domainTarget() const;
    [[nodiscard]] QString serviceTarget() const;
    // The service manager's executable.
    [[nodiscard]] const QString& tool() const { return m_tool; }

    QCoro::Task<platform::ProcessResult> enable() const;
    QCoro::Task<platform::ProcessResult> bootstrap(QString launchAgentFile) const;
    // With `killFirst` a running process is stopped and started again.
    QCoro::Task<platform::ProcessResult> kickstart(bool killFirst = false) const;
    QCoro::Task<platform::ProcessResult> bootout() const;
    QCoro::Task<platform::ProcessResult> list() const;
    QCoro::Task<platform::ProcessResult> print() const;

private:
    QCoro::Task<platform::ProcessResult> run(QStringList arguments) const;

    platform::ProcessRunner* m_runner;
    QString m_tool;
    uint m_uid;
    InProcessList m_listInProcess;
};

} // namespace vandril::service
