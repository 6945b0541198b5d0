/*
 * Turns a parsed property list into a LaunchJob, and decides from a process's wait status whether
 * the job is started again. parseLaunchJob goes key by key and returns the first error it meets,
 * so a job comes back only when every key it reads has passed. The read helpers leave their target
 * untouched when a key is absent, which preserves the defaults of LaunchJob; other keys are
 * ignored. The KeepAlivePolicy filled during parsing is what shouldRestart consults later.
 */
#include "platform/launch_job.h"

#include <csignal>
#include <sys/wait.h>

namespace vandril::platform {

// Signals such as SIGTERM, SIGINT and SIGKILL fall to the default: they end a process too, but do
// not count as a crash.
bool isCrashSignal(int signal)
{
    switch (signal) {
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGSYS:
        return true;
    default:
        return false;
    }
}

// The conditions are alternatives, and one match is enough. With crashed = true and successfulExit
// = false, an exit with status 1 is no crash, so the first test does not match, but false == (1 ==
// 0) holds and the job restarts.
bool KeepAlivePolicy::shouldRestart(int waitStatus) const
{
    if (always)
        return true;
    if (crashed) {
        // WTERMSIG means something only when WIFSIGNALED holds, hence the order. A crashed value
        // of false matches everything that is not a crash, a clean exit and a SIGTERM alike.
        const bool didCrash = WIFSIGNALED(waitStatus) && isCrashSignal(WTERMSIG(waitStatus));
        if (*crashed == didCrash)
            return true;
    }
    // A process ended by a signal has no exit status, so successfulExit has no say in that case
    // and the result is false.
    if (successfulExit && WIFEXITED(waitStatus))
        return *successfulExit == (WEXITSTATUS(waitStatus) == 0);
    return false;
}

QString KeepAlivePolicy::describe() const
{
    if (always)
        return QStringLiteral("always");
    if (isOnDemand())
        return QStringLiteral("never");
    // The parts keep a fixed order: crashed = true with successfulExit = false reads "after a
    // crash, after a failed exit".
    QStringList parts;
    if (crashed)
        parts.append(*crashed ? QStringLiteral("after a crash") : QStringLiteral("unless it crashed"));
    if (successfulExit)
        parts.append(*successfulExit ? QStringLiteral("after a successful exit")
                                     : QStringLiteral("after a failed exit"));
    return parts.join(QLatin1String(", "));
}

namespace {

Error invalid(const QString& key, const QString& expectation)
{
    return Error{key + QStringLiteral(" must be ") + expectation};
}

// Compares the stored type exactly. QVariant's own conversions would take the string "true" or the
// number 1 for a boolean, which the callers here must refuse.
bool isType(const QVariant& value, QMetaType::Type type)
{
    return value.typeId() == type;
}

// Optional string keys: absent is fine, another type is a mistake in the file.
std::optional<Error> readString(const QVariantMap& dict, const QString& key, QString& out)
{
    const auto it = dict.constFind(key);
    if (it == dict.cend())
        return std::nullopt;
    if (!isType(*it, QMetaType::QString))
        return invalid(key, QStringLiteral("a string"));
    out = it->toString();
    return std::nullopt;
}

std::optional<Error> readBool(const QVariantMap& dict, const QString& key, bool& out)
{
    const auto it = dict.constFind(key);
    if (it == dict.cend())
        return std::nullopt;
    if (!isType(*it, QMetaType::Bool))
        return invalid(key, QStringLiteral("a boolean"));
    out = it->toBool();
    return std::nullopt;
}

std::optional<Error> readKeepAlive(const QVariantMap& dict, KeepAlivePolicy& out)
{
    const auto it = dict.constFind(QStringLiteral("KeepAlive"));
    if (it == dict.cend())
        return std::nullopt;
    if (isType(*it, QMetaType::Bool)) {
        out.always = it->toBool();
        return std::nullopt;
    }
    if (!isType(*it, QMetaType::QVariantMap))
        return invalid(QStringLiteral("KeepAlive"), QStringLiteral("a boolean or a dictionary"));
    const QVariantMap conditions = it->toMap();
    // Other conditions in the dictionary are passed over. An empty dictionary leaves both
    // optionals unset, so the policy is on demand, the same as for KeepAlive = false.
    for (const auto& [key, target] : {std::pair{QStringLiteral("Crashed"), &out.crashed},
                                      std::pair{QStringLiteral("SuccessfulExit"), &out.successfulExit}}) {
        const auto entry = conditions.constFind(key);
        if (entry == conditions.cend())
            continue;
        if (!isType(*entry, QMetaType::Bool))
            return invalid(QStringLiteral("KeepAlive.") + key, QStringLiteral("a boolean"));
        *target = entry->toBool();
    }
    return std::nullopt;
}

} // namespace

Result<LaunchJob> parseLaunchJob(const QVariant& plist)
{
    if (!isType(plist, QMetaType::QVariantMap))
        return Error{QStringLiteral("the property list is not a dictionary")};
    const QVariantMap dict = plist.toMap();

    LaunchJob job;
    if (auto error = readString(dict, QStringLiteral("Label"), job.label))
        return *error;
    // readString leaves the label empty when the key is absent, so this one test covers both
    // cases.
    if (job.label.isEmpty())
        return Error{QStringLiteral("Label is missing or empty")};

    QString program;
    if (auto error = readString(dict, QStringLiteral("Program"), program))
        return *error;
    const auto args = dict.constFind(QStringLiteral("ProgramArguments"));
    if (args != dict.cend()) {
        // Parsed files give a list of variants; callers building a
        // definition by hand may hand over a string list.
        if (!isType(*args, QMetaType::QVariantList) && !isType(*args, QMetaType::QStringList))
            return invalid(QStringLiteral("ProgramArguments"), QStringLiteral("an array of strings"));
        // toList() turns a string list into variants as well, so both accepted forms go through
        // the same loop.
        for (const QVariant& item : args->toList()) {
            if (!isType(item, QMetaType::QString))
                return invalid(QStringLiteral("ProgramArguments"), QStringLiteral("an array of strings"));
            job.arguments.append(item.toString());
        }
    }
    // The emptiness test must come before first(), which needs a non-empty list. Past this point
    // at least one of the two sources names a program.
    if (program.isEmpty() && (job.arguments.isEmpty() || job.arguments.first().isEmpty()))
        return Error{QStringLiteral("neither Program nor ProgramArguments names a program")};
    // Program wins over the first argument but does not replace it: Program "/bin/x" with
    // arguments "y", "-v" runs /bin/x with "y" as argv[0].
    job.program = program.isEmpty() ? job.arguments.first() : program;
    // With Program alone, argv still needs its first entry.
    if (job.arguments.isEmpty())
        job.arguments.append(job.program);

    for (const auto& [key, target] : {std::pair{QStringLiteral("WorkingDirectory"), &job.workingDirectory},
                                      std::pair{QStringLiteral("StandardOutPath"), &job.standardOutPath},
                                      std::pair{QStringLiteral("StandardErrorPath"), &job.standardErrorPath}}) {
        if (auto error = readString(dict, key, *target))
            return *error;
    }

    const auto env = dict.constFind(QStringLiteral("EnvironmentVariables"));
    if (env != dict.cend()) {
        if (!isType(*env, QMetaType::QVariantMap))
            return invalid(QStringLiteral("EnvironmentVariables"), QStringLiteral("a dictionary of strings"));
        const QVariantMap vars = env->toMap();
        for (auto it = vars.cbegin(); it != vars.cend(); ++it) {
            if (!isType(it.value(), QMetaType::QString))
                return invalid(QStringLiteral("EnvironmentVariables.") + it.key(), QStringLiteral("a string"));
            // An environment entry has the form NAME=value, so a name "A=B" with value "c" would
            // be read back as A with the value "B=c".
            if (it.key().isEmpty() || it.key().contains(QLatin1Char('=')))
                return Error{QStringLiteral("EnvironmentVariables holds an invalid name \"%1\"").arg(it.key())};
            job.environment.insert(it.key(), it.value().toString());
        }
    }

    if (auto error = readBool(dict, QStringLiteral("RunAtLoad"), job.runAtLoad))
        return *error;
    if (auto error = readBool(dict, QStringLiteral("AbandonProcessGroup"), job.abandonProcessGroup))
        return *error;
    if (auto error = readKeepAlive(dict, job.keepAlive))
        return *error;
    return job;
}

} // namespace vandril::platform
