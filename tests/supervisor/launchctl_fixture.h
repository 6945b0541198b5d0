#pragma once

#include "test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vandril::test {

// One run of the tool, read the way the application's runner reads it:
// both pipes until end of file, so a process that kept them open shows up
// as a time-out here.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
    std::chrono::milliseconds elapsed{0};
    bool timedOut = false;
};

ToolRun runTool(const QString& program, const QStringList& arguments, const QStringList& environment,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

[[nodiscard]] bool isProcessAlive(pid_t pid);
[[nodiscard]] QList<pid_t> processesInGroup(pid_t group);
// Live processes whose environment holds `entry` ("NAME=value").
[[nodiscard]] QList<pid_t> processesWithEnvironment(const QByteArray& entry);
[[nodiscard]] std::optional<pid_t> pidInListing(const QString& listing);

// A private home, state folder and short timings for every test; tear-down
// boots out whatever is still loaded and fails the test if any supervisor
// or job process survived that.
class LaunchctlTest : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kThrottle{600};
    static constexpr std::chrono::milliseconds kGrace{400};

    void SetUp() override;
    void TearDown() override;

    ToolRun launchctl(const QStringList& arguments) const;
    [[nodiscard]] QString domain() const;
    [[nodiscard]] QString target(const QString& label) const;
    // Writes <label>.plist into the user's LaunchAgents folder with `plist` plus Label and
    // a marker variable that lets tear-down find stray job processes.
    QString writeAgent(const QString& label, QVariantMap plist) const;
    // A job that runs /bin/sh -c `script`.
    QString writeShellAgent(const QString& label, const QString& script, QVariantMap extra = {}) const;
    [[nodiscard]] QString path(const QString& relative) const;
    [[nodiscard]] std::optional<pid_t> runningPid(const QString& label) const;
    [[nodiscard]] std::optional<pid_t> supervisorPid(const QString& label) const;
    [[nodiscard]] QList<pid_t> straySupervisors() const;

    QTemporaryDir m_root;
    QString m_home;
    // The LaunchAgents folder of the fresh home, where load-login-agents looks.
    QString m_agents;
    QString m_state;
    QString m_marker;
    QStringList m_environment;
    uid_t m_uid = 0;
    mode_t m_savedUmask = 022;
};

} // namespace vandril::test
