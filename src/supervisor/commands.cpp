#include "supervisor/commands.h"

#include "supervisor/autostart.h"
#include "supervisor/command_output.h"
#include "supervisor/command_syntax.h"
#include "supervisor/job_definition.h"
#include "supervisor/report.h"
#include "supervisor/state_store.h"
#include "supervisor/supervisor.h"
#include "supervisor/timing.h"
#include "supervisor/supervisor_clock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace vandril::launchctl {

namespace {

using namespace std::chrono_literals;

constexpr int kNotPermittedStatus = 1;
constexpr int kAlreadyLoadedStatus = 5;
constexpr int kNoSuchProcessStatus = 3;
constexpr int kNotFoundStatus = 113;
constexpr int kTimedOutStatus = 60;
// Slack on top of the grace period for a supervisor to notice a request.
constexpr auto kRequestSlack = 5s;
constexpr auto kPollInterval = 10ms;
constexpr auto kReadyTimeout = 10s;

// The user's folders; nullopt without HOME, whose fallback would put the
// user's folders at the root of the file system.
std::optional<platform::Folders> userFolders()
{
    if (qEnvironmentVariable("HOME").isEmpty())
        return std::nullopt;
    return platform::Folders::current();
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString selfPath()
{
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return path.isEmpty() ? QStringLiteral("launchctl") : path;
}

class Commands {
public:
    Commands(StateStore store, uid_t uid, Timing timing, SupervisorClock& clock)
        : m_store(std::move(store)), m_uid(uid), m_timing(timing), m_clock(clock)
    {
    }

    int enable(const QString& label);
    int bootstrap(const QString& plistPath);
    int kickstart(const QString& label, bool killFirst);
    int bootout(const QString& label);
    int list(const QString& label);
    [[nodiscard]] bool loginEntryMissing(const JobRecord& record) const;
    int print(const QString& label);
    int loadLoginAgents();

private:
    struct Outcome {
        int status = 0;
        QString message;
        bool alreadyLoaded = false;
    };

    [[nodiscard]] std::optional<JobRecord> loadedJob(const QString& label) const;
    void clearStale(const JobRecord& record) const;
    [[nodiscard]] Outcome bootstrapJob(const JobDefinition& job) const;
    int serviceNotFound(const QString& label) const;

    StateStore m_store;
    uid_t m_uid;
    Timing m_timing;
    SupervisorClock& m_clock;
};

// A record whose supervisor is gone describes nothing that is loaded. The
// caller holds the lock.
void Commands::clearStale(const JobRecord& record) const
{
    if (record.process.isAlive())
        ::kill(record.definition.abandonProcessGroup ? record.process.pid : -record.process.pid, SIGKILL);
    m_store.removeJob(record.definition.label);
}

std::optional<JobRecord> Commands::loadedJob(const QString& label) const
{
    const auto record = m_store.readJob(label);
    if (!record)
        return std::nullopt;
    if (record->supervisor.isAlive())
        return withRunningChild(*record);
    auto lock = m_store.lock();
    if (!lock)
        return std::nullopt;
    auto current = m_store.readJob(label);
    if (!current)
        return std::nullopt;
    if (current->supervisor.isAlive())
        return withRunningChild(*current);
    clearStale(*current);
    return std::nullopt;
}

int Commands::serviceNotFound(const QString& label) const
{
    printErr(QStringLiteral("Could not find service \"%1\" in domain for user gui: %2").arg(label).arg(m_uid));
    return kNotFoundStatus;
}

int Commands::enable(const QString& label)
{
    {
        auto lock = m_store.lock();
        if (!lock) {
            printErr(QStringLiteral("Enable failed: ") + lock.error().message);
            return 1;
        }
        if (auto done = m_store.setEnabled(label); !done) {
            printErr(QStringLiteral("Enable failed: ") + done.error().message);
            return 1;
        }
    }
    // A job that is to run at load is enabled only when something loads it
    // at the next login; a caller told otherwise would show start at login
    // on while nothing could be saved (a read-only configuration folder).
    const auto folders = userFolders();
    if (!folders)
        return 0;
    if (const Result<void> entry = ensureAutostartEntryFor(*folders, label, m_uid, selfPath()); !entry) {
        printErr(QStringLiteral("Enable failed: the service cannot start at login: ") + entry.error().message);
        return 1;
    }
    return 0;
}

bool Commands::loginEntryMissing(const JobRecord& record) const
{
    if (!record.definition.runAtLoad)
        return false;
    const auto folders = userFolders();
    return !folders || !autostartEntryInPlace(*folders);
}

Commands::Outcome Commands::bootstrapJob(const JobDefinition& job) const
{
    const auto failed = [](const QString& why) {
        return Outcome{kAlreadyLoadedStatus, QStringLiteral("Bootstrap failed: 5: Input/output error (") + why + QLatin1Char(')')};
    };
    LaunchedSupervisor launched;
    {
        auto lock = m_store.lock();
        if (!lock)
            return failed(lock.error().message);
        if (const auto existing = m_store.readJob(job.label)) {
            if (existing->supervisor.isAlive())
                return {kAlreadyLoadedStatus, QStringLiteral("Bootstrap failed: 5: Input/output error"), true};
            clearStale(*existing);
        }
        auto started = launchSupervisor(job, m_store, m_timing, m_clock);
        if (!started)
            return failed(QStringLiteral("cannot start the job's supervisor: ") + started.error().message);
        launched = started.value();
        JobRecord record;
        record.definition = job;
        record.supervisor = launched.identity;
        if (auto written = m_store.writeJob(record); !written) {
            // Without its record the supervisor gives up on its own.
            ::kill(launched.identity.pid, SIGKILL);
            (void)waitUntilReady(launched, 0ms, m_clock);
            return failed(written.error().message);
        }
    }
    if (!waitUntilReady(launched, kReadyTimeout, m_clock)) {
        if (launched.identity.isAlive())
            ::kill(launched.identity.pid, SIGTERM);
        return failed(QStringLiteral("the job's supervisor stopped before the job was loaded"));
    }
    return {};
}

int Commands::bootstrap(const QString& plistPath)
{
    const QString path = QFileInfo(plistPath).absoluteFilePath();
    auto loaded = loadJobDefinition(path, m_uid);
    if (const auto* failure = std::get_if<LoadFailure>(&loaded)) {
        if (failure->distrusted) {
            printErr(QStringLiteral("Bootstrap failed: %1: %2 (%3: %4)")
                         .arg(QString::number(failure->code), systemError(failure->code), path, failure->message));
        } else if (failure->code == EINVAL) {
            printErr(QStringLiteral("Bootstrap failed: %1: %2 (%3 is not a valid service definition: %4)")
                         .arg(QString::number(EINVAL), systemError(EINVAL), path, failure->message));
        } else {
            printErr(QStringLiteral("Bootstrap failed: %1: %2 (cannot read %3)")
                         .arg(QString::number(failure->code), failure->message, path));
        }
        return failure->code > 0 && failure->code < 256 ? failure->code : 1;
    }
    const JobDefinition& job = std::get<JobDefinition>(loaded);
    // The login entry first: a caller killed once the job runs must not leave
    // a service that never comes back after the next login. An entry without
    // a job to load does nothing.
    const auto folders = userFolders();
    const Result<void> entry =
        folders ? ensureAutostartEntry(*folders, selfPath()) : Result<void>(Error{QStringLiteral("HOME is not set")});
    const Outcome outcome = bootstrapJob(job);
    if (outcome.status != 0) {
        printErr(outcome.message);
        return outcome.status;
    }
    if (!entry) {
        printErr(QStringLiteral("launchctl: warning: the service will not start at the next login: ")
                 + entry.error().message);
    }
    return 0;
}

int Commands::kickstart(const QString& label, bool killFirst)
{
    const auto record = loadedJob(label);
    if (!record || record->unloading)
        return serviceNotFound(label);
    if (!killFirst && record->process.isAlive())
        return 0;

    quint64 seq = 0;
    {
        auto lock = m_store.lock();
        auto current = lock ? m_store.readJob(label) : std::nullopt;
        if (!current || current->supervisor != record->supervisor || current->unloading)
            return serviceNotFound(label);
        seq = ++current->requestSeq;
        current->requestKill = current->requestKill || killFirst;
        if (auto written = m_store.writeJob(*current); !written) {
            printErr(QStringLiteral("Kickstart failed: 5: Input/output error (") + written.error().message + QLatin1Char(')'));
            return kAlreadyLoadedStatus;
        }
    }
    ::kill(record->supervisor.pid, SIGUSR1);

    const auto deadline = m_clock.now() + m_timing.grace + kRequestSlack;
    for (;;) {
        const auto current = m_store.readJob(label);
        if (!current || current->supervisor != record->supervisor || !current->supervisor.isAlive())
            return serviceNotFound(label);
        if (current->handledSeq >= seq) {
            if (current->process.isSet() || current->lastSpawnError.isEmpty())
                return 0;
            const int code = current->lastSpawnErrno > 0 && current->lastSpawnErrno < 256 ? current->lastSpawnErrno : 1;
            printErr(QStringLiteral("Kickstart failed: %1: %2").arg(code).arg(current->lastSpawnError));
            return code;
        }
        if (m_clock.now() >= deadline) {
            printErr(QStringLiteral("Kickstart failed: 60: Operation timed out"));
            return kTimedOutStatus;
        }
        m_clock.sleep(kPollInterval);
    }
}

int Commands::bootout(const QString& label)
{
    const auto record = loadedJob(label);
    if (!record) {
        printErr(QStringLiteral("Boot-out failed: 3: No such process"));
        return kNoSuchProcessStatus;
    }
    {
        auto lock = m_store.lock();
        auto current = lock ? m_store.readJob(label) : std::nullopt;
        if (current && current->supervisor == record->supervisor && !current->unloading) {
            current->unloading = true;
            (void)m_store.writeJob(*current);
        }
    }
    // The supervisor stops the process (SIGTERM, SIGKILL after the grace
    // period), removes the record and exits.
    ::kill(record->supervisor.pid, SIGTERM);
    const auto deadline = m_clock.now() + m_timing.grace + kRequestSlack;
    while (record->supervisor.isAlive() && m_clock.now() < deadline)
        m_clock.sleep(kPollInterval);
    if (record->supervisor.isAlive()) {
        ::kill(record->supervisor.pid, SIGKILL);
        const auto killDeadline = m_clock.now() + 1s;
        while (record->supervisor.isAlive() && m_clock.now() < killDeadline)
            m_clock.sleep(kPollInterval);
    }
    auto lock = m_store.lock();
    if (const auto current = lock ? m_store.readJob(label) : std::nullopt;
        current && current->supervisor == record->supervisor) {
        clearStale(*current);
    }
    return 0;
}

int Commands::list(const QString& label)
{
    const auto record = loadedJob(label);
    if (!record) {
        printErr(QStringLiteral("Could not find service \"%1\" in domain for port").arg(label));
        return kNotFoundStatus;
    }
    printOut(formatListEntry(*record, record->process.isAlive(), loginEntryMissing(*record)));
    return 0;
}

int Commands::print(const QString& label)
{
    const auto record = loadedJob(label);
    if (!record)
        return serviceNotFound(label);
    printOut(formatPrint(*record, m_uid, record->process.isAlive(), m_store.isEnabled(label)));
    return 0;
}

int Commands::loadLoginAgents()
{
    const auto folders = userFolders();
    if (!folders) {
        printErr(QStringLiteral("launchctl: HOME is not set"));
        return 1;
    }
    const QDir agents(folders->launchAgents);
    int status = 0;
    // Folders, FIFOs and dangling links too: each is refused aloud rather than passed over in silence.
    const auto entries = QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : agents.entryList({QStringLiteral("*.plist")}, entries, QDir::Name)) {
        const QString path = agents.filePath(name);
        auto loaded = loadJobDefinition(path, m_uid);
        if (const auto* failure = std::get_if<LoadFailure>(&loaded)) {
            printErr(QStringLiteral("launchctl: skipping %1: %2").arg(path, failure->message));
            status = 1;
            continue;
        }
        const JobDefinition& job = std::get<JobDefinition>(loaded);
        if (!job.runAtLoad)
            continue;
        const Outcome outcome = bootstrapJob(job);
        if (outcome.status != 0 && !outcome.alreadyLoaded) {
            printErr(path + QStringLiteral(": ") + outcome.message);
            status = 1;
        }
    }
    return status;
}

// Opens the state folder and runs `action`; failures to use the folder are
// reported the way the verb reports its own failures.
template <typename Action>
int withCommands(const QString& verb, uid_t uid, const Timing& timing, SupervisorClock& clock, Action action)
{
    auto store = StateStore::open(uid);
    if (!store) {
        printErr(verb + QStringLiteral(" failed: 5: Input/output error (") + store.error().message + QLatin1Char(')'));
        return kAlreadyLoadedStatus;
    }
    Commands commands(std::move(store).value(), uid, timing, clock);
    return action(commands);
}

// Only the caller's own domain: acting on another user's jobs is refused
// even where the file system would let us.
bool permitted(const QString& verb, const Target& target, uid_t uid)
{
    if (target.uid == uid)
        return true;
    printErr(verb + QStringLiteral(" failed: 1: Operation not permitted (gui/%1 is not your domain)").arg(target.uid));
    return false;
}

} // namespace

int runCommand(const QStringList& arguments, const Timing& timing, SupervisorClock& clock)
{
    if (arguments.isEmpty())
        return usage();
    const uid_t uid = ::getuid();
    const QString& command = arguments.first();
    const QStringList rest = arguments.mid(1);

    if (command == QLatin1String("list")) {
        if (rest.size() != 1 || rest.first().isEmpty())
            return usage();
        return withCommands(QStringLiteral("List"), uid, timing, clock,
                            [&](Commands& c) { return c.list(rest.first()); });
    }
    if (command == QLatin1String("load-login-agents")) {
        if (!rest.isEmpty())
            return usage();
        return withCommands(QStringLiteral("Load"), uid, timing, clock, [](Commands& c) { return c.loadLoginAgents(); });
    }
    if (command == QLatin1String("bootstrap")) {
        const auto domain = rest.size() == 2 ? parseTarget(rest.first(), false) : std::nullopt;
        if (!domain || rest.at(1).isEmpty())
            return usage();
        if (!permitted(QStringLiteral("Bootstrap"), *domain, uid))
            return kNotPermittedStatus;
        return withCommands(QStringLiteral("Bootstrap"), uid, timing, clock,
                            [&](Commands& c) { return c.bootstrap(rest.at(1)); });
    }

    struct ServiceCommand {
        const char* name;
        const char* verb;
        int (Commands::*run)(const QString&);
    };
    static const ServiceCommand serviceCommands[] = {
        {"enable", "Enable", &Commands::enable},
        {"bootout", "Boot-out", &Commands::bootout},
        {"print", "Print", &Commands::print},
    };
    for (const ServiceCommand& entry : serviceCommands) {
        if (command != QLatin1String(entry.name))
            continue;
        const auto target = rest.size() == 1 ? parseTarget(rest.first(), true) : std::nullopt;
        if (!target)
            return usage();
        const QString verb = QString::fromLatin1(entry.verb);
        if (!permitted(verb, *target, uid))
            return kNotPermittedStatus;
        return withCommands(verb, uid, timing, clock, [&](Commands& c) { return (c.*entry.run)(target->label); });
    }

    if (command == QLatin1String("kickstart")) {
        const bool killFirst = !rest.isEmpty() && rest.first() == QLatin1String("-k");
        const QStringList targetArgs = killFirst ? rest.mid(1) : rest;
        const auto target = targetArgs.size() == 1 ? parseTarget(targetArgs.first(), true) : std::nullopt;
        if (!target)
            return usage();
        if (!permitted(QStringLiteral("Kickstart"), *target, uid))
            return kNotPermittedStatus;
        return withCommands(QStringLiteral("Kickstart"), uid, timing, clock,
                            [&](Commands& c) { return c.kickstart(target->label, killFirst); });
    }
    return usage();
}

CapturedRun listInProcess(const QString& label)
{
    CapturedRun run;
    const CaptureOutput capture(run);
    // Listing never waits: the clock and timings are never read.
    SystemSupervisorClock clock;
    run.status = runCommand({QStringLiteral("list"), label}, Timing{}, clock);
    return run;
}

} // namespace vandril::launchctl
