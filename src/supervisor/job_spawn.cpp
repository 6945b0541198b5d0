#include "supervisor/job_spawn.h"

#include "supervisor/fd_io.h"

#include <QByteArray>
#include <QFile>
#include <QMap>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vandril::launchctl {

namespace {

// The search path a job gets unless its own environment sets one.
constexpr char kDefaultPath[] = "/usr/bin:/bin:/usr/sbin:/sbin";

enum class SpawnStage : int { Session, Stdin, Stdout, Stderr, WorkingDirectory, Exec };

struct SpawnFailure {
    SpawnStage stage;
    int error;
};

QString spawnFailureText(const SpawnFailure& failure, const JobDefinition& job)
{
    QString what;
    switch (failure.stage) {
    case SpawnStage::Session:
        what = QStringLiteral("cannot start a new session");
        break;
    case SpawnStage::Stdin:
        what = QStringLiteral("cannot open /dev/null");
        break;
    case SpawnStage::Stdout:
        what = QStringLiteral("cannot open StandardOutPath ") + job.standardOutPath;
        break;
    case SpawnStage::Stderr:
        what = QStringLiteral("cannot open StandardErrorPath ") + job.standardErrorPath;
        break;
    case SpawnStage::WorkingDirectory:
        what = QStringLiteral("cannot change to WorkingDirectory ") + job.workingDirectory;
        break;
    case SpawnStage::Exec:
        what = QStringLiteral("cannot execute ") + job.program;
        break;
    }
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(failure.error));
}

// Everything the forked child needs, prepared before fork so that the child
// only makes system calls.
struct ExecPlan {
    std::vector<QByteArray> candidates; // executable paths to try in order
    std::vector<QByteArray> argStorage;
    std::vector<QByteArray> envStorage;
    std::vector<char*> argv;
    std::vector<char*> envp;
    QByteArray stdoutPath;
    QByteArray stderrPath;
    QByteArray workingDirectory;
};

QMap<QString, QString> jobEnvironment(const JobDefinition& job)
{
    // A job sees the same small environment whoever loaded it (the app or the
    // login autostart), topped up by its own EnvironmentVariables.
    QMap<QString, QString> env;
    const passwd* pw = ::getpwuid(::getuid());
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() && pw)
        home = QFile::decodeName(pw->pw_dir);
    env.insert(QStringLiteral("HOME"), home);
    if (pw) {
        env.insert(QStringLiteral("USER"), QFile::decodeName(pw->pw_name));
        env.insert(QStringLiteral("LOGNAME"), QFile::decodeName(pw->pw_name));
        env.insert(QStringLiteral("SHELL"), pw->pw_shell && *pw->pw_shell ? QFile::decodeName(pw->pw_shell)
                                                                          : QStringLiteral("/bin/sh"));
    }
    env.insert(QStringLiteral("PATH"), QString::fromLatin1(kDefaultPath));
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        if (qEnvironmentVariableIsSet(name))
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    for (auto it = job.environment.cbegin(); it != job.environment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

ExecPlan makeExecPlan(const JobDefinition& job)
{
    ExecPlan plan;
    const QMap<QString, QString> env = jobEnvironment(job);
    const QByteArray program = QFile::encodeName(job.program);
    if (program.contains('/')) {
        plan.candidates.push_back(program);
    } else {
        for (const QString& dir : env.value(QStringLiteral("PATH")).split(QLatin1Char(':'))) {
            const QByteArray base = dir.isEmpty() ? QByteArray(".") : QFile::encodeName(dir);
            plan.candidates.push_back(base + '/' + program);
        }
    }
    for (const QString& arg : job.arguments)
        plan.argStorage.push_back(QFile::encodeName(arg));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        plan.envStorage.push_back(QFile::encodeName(it.key()) + '=' + QFile::encodeName(it.value()));
    for (QByteArray& arg : plan.argStorage)
        plan.argv.push_back(arg.data());
    plan.argv.push_back(nullptr);
    for (QByteArray& entry : plan.envStorage)
        plan.envp.push_back(entry.data());
    plan.envp.push_back(nullptr);
    plan.stdoutPath = QFile::encodeName(job.standardOutPath);
    plan.stderrPath = QFile::encodeName(job.standardErrorPath);
    plan.workingDirectory = job.workingDirectory.isEmpty() ? QByteArray("/") : QFile::encodeName(job.workingDirectory);
    return plan;
}

[[noreturn]] void failSpawn(int reportFd, SpawnStage stage, int error)
{
    const SpawnFailure failure{stage, error};
    writeAll(reportFd, &failure, sizeof failure);
    ::_exit(stage == SpawnStage::Exec && error == ENOENT ? 127 : 126);
}

bool redirect(const QByteArray& path, int flags, int target)
{
    const int fd = ::open(path.isEmpty() ? "/dev/null" : path.constData(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::dup2(fd, target) < 0)
        return false;
    ::close(fd);
    return true;
}

// Runs in the forked child: become the job's process or report why not
// through `reportFd` (close-on-exec, so a successful exec reports nothing).
[[noreturn]] void execJob(const ExecPlan& plan, pid_t supervisor, int reportFd)
{
    // A job starts with every signal at its default, whatever the command
    // that loaded it had ignored or blocked.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Its own session and process group, so that stopping the job can take
    // whatever it started along with it.
    if (::setsid() < 0)
        failSpawn(reportFd, SpawnStage::Session, errno);
    // A job must not outlive a supervisor that was killed: nobody would
    // watch it, and a fresh bootstrap would start a second copy beside it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != supervisor)
        ::_exit(126);
    // No core files: a crash-looping job restarted every few seconds would
    // fill its working folder with them.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &core);
    }

    if (!redirect({}, O_RDONLY, STDIN_FILENO))
        failSpawn(reportFd, SpawnStage::Stdin, errno);
    if (!redirect(plan.stdoutPath, O_WRONLY | O_APPEND | O_CREAT, STDOUT_FILENO))
        failSpawn(reportFd, SpawnStage::Stdout, errno);
    if (!redirect(plan.stderrPath, O_WRONLY | O_APPEND | O_CREAT, STDERR_FILENO))
        failSpawn(reportFd, SpawnStage::Stderr, errno);
    if (::chdir(plan.workingDirectory.constData()) != 0)
        failSpawn(reportFd, SpawnStage::WorkingDirectory, errno);

    int error = ENOENT;
    for (const QByteArray& candidate : plan.candidates) {
        ::execve(candidate.constData(), plan.argv.data(), plan.envp.data());
        // Like a shell's search: a found-but-unusable file says more than
        // the misses around it.
        if (errno != ENOENT && errno != ENOTDIR)
            error = errno;
    }
    failSpawn(reportFd, SpawnStage::Exec, error);
}

} // namespace

SpawnOutcome spawnJobProcess(const JobDefinition& job, pid_t supervisor)
{
    const ExecPlan plan = makeExecPlan(job);

    SpawnOutcome outcome;
    SpawnFailure failure{SpawnStage::Exec, 0};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        failure.error = errno;
        outcome.failed = true;
    } else {
        outcome.pid = ::fork();
        if (outcome.pid == 0) {
            ::close(report[0]);
            execJob(plan, supervisor, report[1]);
        }
        const int forkError = errno;
        ::close(report[1]);
        if (outcome.pid < 0) {
            failure.error = forkError;
            outcome.failed = true;
        } else if (readAll(report[0], &failure, sizeof failure) == sizeof failure) {
            outcome.failed = true;
            while (::waitpid(outcome.pid, &outcome.waitStatus, 0) < 0 && errno == EINTR) {
            }
        }
        ::close(report[0]);
    }

    if (outcome.failed) {
        outcome.error = failure.error;
        outcome.message = spawnFailureText(failure, job);
    }
    return outcome;
}

} // namespace vandril::launchctl
