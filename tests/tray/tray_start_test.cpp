/*
 * Starts the built application as a child process with a controlled environment and judges it by
 * its exit status, exit code and error output. Each test passes startApplication a function that
 * edits the environment, which is how displays, languages and runtime folders are taken away or
 * replaced. The tests of the fallback runtime folder apply only where the login manager's folder
 * is not usable, and skip themselves otherwise. The last one also holds the single instance claim
 * inside the test process, so that the child meets a running first instance.
 */
#include "fake_clock.h"
#include "platform/runtime_folder.h"
#include "test_support.h"
#include "tray/single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace vandril::test {
namespace {

// The defaults describe a failed run, so a child that could not be started or had to be killed
// does not pass for one that ended normally.
struct StartedRun {
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QString errors;
};

// The real application started without arguments, as from a terminal.
StartedRun startApplication(const QTemporaryDir& home, const std::function<void(QProcessEnvironment&)>& adjust)
{
    const QString executable = qEnvironmentVariable("VANDRIL_BUNDLE_DIR") + QStringLiteral("/bin/vandril-companion");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, configuration and state all point into the temporary folder, so a run does not depend
    // on the files of whoever runs the tests.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("VANDRIL_LAUNCHD_STATE_DIR"), home.filePath(QStringLiteral("state")));
    // Appended, because the later of two equal sanitizer options wins and the caller's other
    // options stay. A leak report at exit would change the exit code and the error output that the
    // tests compare.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    // Runs after the defaults above, so a test can override or remove any of them.
    adjust(environment);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(executable, {});
    StartedRun run;
    if (!process.waitForStarted())
        return run;
    // The child's state changes here through the event loop. A blocking waitForFinished would also
    // stop the first instance of the last test, which lives in this process, from reacting to the
    // child meanwhile.
    const bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20s);
    if (!finished) {
        // The child is reaped before the QProcess goes out of scope, and the result keeps its
        // failed defaults instead of reporting the kill.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QString loginManagerFolder()
{
    return QStringLiteral("/run/user/%1").arg(::geteuid());
}

// Chosen before any fallback when it is fit to be used.
bool loginManagerFolderIsUsed()
{
    // The same lookup as in the last test but with no fallback given, so success speaks for the
    // login manager's folder. Where it succeeds, a folder under TMPDIR would not be reached and
    // the tests of it have nothing to check.
    return platform::userRuntimeFolder({QString(), loginManagerFolder(), QString()}, ::geteuid()).ok();
}

TEST(TrayStart, WithoutADisplayItSaysWhatWorksInsteadOfAborting)
{
    QTemporaryDir home;
    const StartedRun run = startApplication(home, [](QProcessEnvironment& environment) {
        // All three are inherited from the test's own environment. A leftover
        // QT_QPA_PLATFORM=offscreen, for one, would let the application start without any display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
    });
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.errors.toStdString();
    EXPECT_NE(run.exitCode, 0);
    // 134 is 128 + 6, the way a shell reports SIGABRT. An abort of the child itself already shows
    // as CrashExit above; this catches one passed on by a wrapper script.
    EXPECT_NE(run.exitCode, 134);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("graphical session"))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("vandril-companion status|start|stop|logs")))
        << run.errors.toStdString();
    // Qt's own message about a missing platform plugin suggests reinstalling, which would not help
    // here.
    EXPECT_FALSE(run.errors.contains(QStringLiteral("reinstall"), Qt::CaseInsensitive)) << run.errors.toStdString();
}

// The user's language, from a translation in the data folders; what
// another user could have changed is not read.
TEST(TrayStart, ItSpeaksTheUsersLanguageWhenATranslationIsInstalled)
{
    QFile pseudo(QStringLiteral(VANDRIL_PSEUDO_TRANSLATION));
    ASSERT_TRUE(pseudo.open(QIODevice::ReadOnly));
    const QByteArray compiled = pseudo.readAll();
    // Every row installs the same compiled file, so only its name, its mode and the language list
    // decide. For pt_BR the file for pt must be found by dropping the region; for en:de English
    // comes first and the German file stays unused.
    const struct {
        const char* name;
        const char* languages;
        const char* file;
        mode_t mode;
        bool translated;
    } cases[] = {
        {"the user's language", "de", "vandril_companion_de.qm", 0644, true},
        {"a region of it", "pt_BR", "vandril_companion_pt.qm", 0644, true},
        {"English first", "en:de", "vandril_companion_de.qm", 0644, false},
        {"another language", "fr", "vandril_companion_de.qm", 0644, false},
        {"others may change it", "de", "vandril_companion_de.qm", 0666, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("data/vandril-companion/translations"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + u'/' + QLatin1String(c.file);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(compiled);
        file.close();
        // Set explicitly after writing, since the umask limits the mode a new file gets and could
        // turn 0666 into 0644.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        const StartedRun run = startApplication(home, [&](QProcessEnvironment& environment) {
            // Without a display the run ends with an error message, whose text shows the language.
            // LC_ALL and LC_MESSAGES go too because they take precedence over LANG.
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"})
                environment.remove(QString::fromLatin1(name));
            environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
            environment.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.languages));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            // A folder that does not exist, so translations installed on this machine cannot
            // decide the outcome.
            environment.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("none")));
        });
        EXPECT_NE(run.exitCode, 0);
        // U+27E6 is the bracket that marks pseudo-translated text. Together with the English
        // phrase below, each row proves both that one text is there and that the other is not.
        EXPECT_EQ(run.errors.contains(QChar(0x27e6)), c.translated) << run.errors.toStdString();
        EXPECT_EQ(run.errors.contains(QStringLiteral("needs a graphical session")), !c.translated)
            << run.errors.toStdString();
    }
}

// Without $XDG_RUNTIME_DIR, a fallback folder another user could have made
// first is refused out loud, never used nor skipped.
TEST(TrayStart, ARuntimeFolderOpenToOthersIsRefused)
{
    if (loginManagerFolderIsUsed())
        GTEST_SKIP() << "the login manager's runtime folder exists here and is used";
    QTemporaryDir home;
    QTemporaryDir temporary;
    // Has to match the name the application builds below TMPDIR; for user id 1000 it ends in
    // vandril-runtime-1000.
    const QString fallback = temporary.filePath(QStringLiteral("vandril-runtime-%1").arg(::geteuid()));
    const QString spoiled = temporary.filePath(QStringLiteral("runtime-spoiled"));
    // What another user leaves: a folder anyone may write in, reached by
    // both the name we would make and the one the toolkit falls back to.
    ASSERT_EQ(::mkdir(QFile::encodeName(spoiled).constData(), 0777), 0);
    // mkdir's mode is cut by the umask, with 022 to 0755, and the folder would then not be open to
    // others at all.
    ASSERT_EQ(::chmod(QFile::encodeName(spoiled).constData(), 0777), 0);
    ASSERT_TRUE(QFile::link(spoiled, fallback));
    const QString user = qEnvironmentVariable("USER", QStringLiteral("root"));
    QFile::link(spoiled, temporary.filePath(QStringLiteral("runtime-") + user));

    const StartedRun run = startApplication(home, [&](QProcessEnvironment& environment) {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        // Needs no display, so the run gets past the display check and fails over the runtime
        // folder alone.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    });
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(fallback)) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << run.errors.toStdString();
    // Nothing was locked in the spoiled folder.
    EXPECT_TRUE(QDir(spoiled).isEmpty());
}

// Without $XDG_RUNTIME_DIR every start finds the same private folder, so a
// second start still finds the first and leaves.
TEST(TrayStart, WithoutASessionRuntimeFolderTheGuardStillHolds)
{
    if (loginManagerFolderIsUsed())
        GTEST_SKIP() << "the login manager's runtime folder exists here and is used";
    QTemporaryDir home;
    QTemporaryDir temporary;
    // Built from the same temporary folder that the child gets as TMPDIR, so both sides arrive at
    // one folder and compete for the same claim.
    const platform::RuntimeFolderCandidates candidates{
        QString(), loginManagerFolder(), temporary.filePath(QStringLiteral("vandril-runtime-%1").arg(::geteuid()))};
    const Result<QString> folder = platform::userRuntimeFolder(candidates, ::geteuid());
    ASSERT_TRUE(folder.ok()) << folder.error().message.toStdString();
    FakeClock clock;
    app::SingleInstance first(folder.value(), clock);
    // A claim that fails turns into `unanswered` here and so cannot be taken for primary.
    ASSERT_EQ(runTask(first.claim()).value_or(app::SingleInstance::Claim::unanswered),
              app::SingleInstance::Claim::primary);
    // A spy records only what is emitted after it is attached, so it must exist before the second
    // start.
    QSignalSpy shown(&first, &app::SingleInstance::activationRequested);

    const StartedRun run = startApplication(home, [&](QProcessEnvironment& environment) {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    });
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The request may be handled here only after the child has gone, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return shown.count() == 1; }, 5s));
}

} // namespace
} // namespace vandril::test
