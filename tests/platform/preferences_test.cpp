/*
 * Exercises the settings store against real files: which values come back, what happens when the
 * path is not an ordinary file, and how two stores on one file get along. Tests open a second
 * store on the same path to see what reached the disk, since a store also keeps values in memory.
 * Failures are not thrown or returned by setValue; they are read from lastWriteError(), which is
 * empty after a good write and otherwise starts with the file's path. One test covers the version
 * and location that BundleInfo reports.
 */
#include "platform/bundle_info.h"
#include "platform/preferences.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace vandril;

namespace {

// Each call makes an independent store on the path, so opening the same file again stands for a
// restart or for another process.
std::unique_ptr<platform::SettingsPreferences> openStore(const QString& file)
{
    return std::make_unique<platform::SettingsPreferences>(file);
}

} // namespace

TEST(Preferences, ValuesKeepTheirTypesAcrossReopening)
{
    test::TempHome home;
    const QString file = home.file(QStringLiteral("Vandril.conf"));
    {
        auto store = openStore(file);
        store->setValue(QStringLiteral("vandril.serverURL"), QStringLiteral("http://localhost:9001"));
        store->setValue(QStringLiteral("vandril.openWindowAtLaunch"), true);
        store->setValue(QStringLiteral("vandril.firstRunCompleted"), false);
        store->setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    }
    // Written at once: a second store sees everything without the first closing.
    auto store = openStore(file);
    EXPECT_EQ(store->string(QStringLiteral("vandril.serverURL")), QStringLiteral("http://localhost:9001"));
    EXPECT_EQ(store->boolean(QStringLiteral("vandril.openWindowAtLaunch")), true);
    // A stored false is a value of its own and must not be confused with nullopt, which means the
    // key was never set, as for the last two keys below.
    EXPECT_EQ(store->boolean(QStringLiteral("vandril.firstRunCompleted")), false);
    EXPECT_EQ(store->string(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));
    EXPECT_EQ(store->boolean(QStringLiteral("vandril.serviceRemovedByUser")), std::nullopt);
    EXPECT_EQ(store->string(QStringLiteral("vandril.missing")), std::nullopt);

    store->remove(QStringLiteral("vandril.serviceBuild"));
}

TEST(Preferences, ValuesOfTheWrongTypeReadAsAbsent)
{
    test::MemoryPreferences store;
    // Types are not converted: 1 is no boolean, true is no string and the word yes is no boolean.
    // Callers get nullopt and fall back just as for a missing key.
    store.setValue(QStringLiteral("flag"), 1);
    store.setValue(QStringLiteral("text"), true);
    store.setValue(QStringLiteral("word"), QStringLiteral("yes"));
    EXPECT_EQ(store.boolean(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(store.string(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.boolean(QStringLiteral("word")), std::nullopt);
}

TEST(BundleInfo, VersionKeysAreCompiledIn)
{
    const auto bundle = platform::BundleInfo::current();
    EXPECT_FALSE(bundle.shortVersion.isEmpty());
    bool isNumber = false;
    // toInt returns 0 on failure, so only the flag tells a real number from text.
    bundle.version.toInt(&isNumber);
    EXPECT_TRUE(isNumber) << qPrintable(bundle.version);
    // The bundle is the folder above the executable's folder.
    EXPECT_EQ(bundle.bundlePath + QStringLiteral("/") + QDir(QCoreApplication::applicationDirPath()).dirName(),
              QCoreApplication::applicationDirPath());
}

TEST(Preferences, AFileWhereTheSettingsFolderShouldBeIsReportedWithItsPath)
{
    test::TempHome home;
    // Puts a plain file where the settings folder belongs, so the folder can be neither entered
    // nor created.
    home.write(QStringLiteral("config/Vandril"), "not a folder");
    const QString file = home.file(QStringLiteral("config/Vandril/Vandril.conf"));
    auto store = openStore(file);
    // Known before any change, so the launch can avoid acting on values it cannot keep.
    EXPECT_TRUE(store->lastWriteError().startsWith(file)) << qPrintable(store->lastWriteError());
    store->setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    EXPECT_TRUE(store->lastWriteError().startsWith(file)) << qPrintable(store->lastWriteError());

    // The counterpart: at a writable path the same change leaves no error.
    const QString writable = home.file(QStringLiteral("Vandril.conf"));
    auto good = openStore(writable);
    good->setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    EXPECT_TRUE(good->lastWriteError().isEmpty());
}

// What sits at the settings file's name decides whether it is read and
// written. Whatever it is, nothing but the settings file itself changes.
TEST(Preferences, AFileThatIsNotWhatItSeemsIsNeitherReadNorWritten)
{
    const QByteArray stored = "[General]\nvandril.serverURL=http://example.org:1\n";
    // The file is closed when the lambda returns, so the bytes are on disk before a store opens
    // it. A failed assertion leaves the lambda only, not the test.
    const auto writeBytes = [](const QString& path, const QByteArray& bytes) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    struct Case {
        const char* name;
        // Creates whatever the case needs at file. The second path lies outside the settings
        // folder and serves as the target of the links.
        std::function<void(const QString& file, const QString& other)> plant;
        const char* reason; // empty: an ordinary file, read and written
    };
    // The linked file holds valid settings, so only the link itself can be the cause of the
    // refusal. Writing through the dangling link would create other.txt. The huge file starts with
    // valid settings too and exceeds the limit by exactly their length, so its size alone rules it
    // out.
    const Case cases[] = {
        {"an ordinary file", [&](const QString& file, const QString&) { writeBytes(file, stored); }, ""},
        {"a link to another file",
         [&](const QString& file, const QString& other) {
             writeBytes(other, stored);
             ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
         },
         "a symbolic link"},
        {"a dangling link",
         [&](const QString& file, const QString& other) {
             ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
         },
         "a symbolic link"},
        {"a FIFO", [&](const QString& file, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); },
         "not a regular file"},
        {"a folder", [&](const QString& file, const QString&) { ASSERT_TRUE(QDir().mkpath(file)); }, "not a regular file"},
        {"a huge file",
         [&](const QString& file, const QString&) {
             writeBytes(file, stored + QByteArray(platform::SettingsPreferences::kMaxFileBytes, '#'));
         },
         "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString file = home.file(QStringLiteral("config/Vandril/Vandril.conf"));
        const QString other = home.file(QStringLiteral("other.txt"));
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("config/Vandril"))));
        c.plant(file, other);
        // lstat describes the link and not its target, so a link replaced by a regular file would
        // be noticed.
        struct stat before {};
        ::lstat(QFile::encodeName(file).constData(), &before);
        // Taken before the store is opened, so the later comparison covers both loading and
        // saving.
        const QByteArray otherBefore = home.read(QStringLiteral("other.txt"));

        auto store = openStore(file);
        const bool ordinary = std::string_view(c.reason).empty();
        // The planted URL is readable in the ordinary case and absent in all others, even where
        // the bytes behind the name are valid.
        EXPECT_EQ(store->string(QStringLiteral("vandril.serverURL")).has_value(), ordinary);
        store->setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
        // The value holds for this run whether or not it was saved.
        EXPECT_EQ(store->string(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));
        EXPECT_EQ(home.read(QStringLiteral("other.txt")), otherBefore);
        struct stat after {};
        ::lstat(QFile::encodeName(file).constData(), &after);
        if (ordinary) {
            EXPECT_TRUE(store->lastWriteError().isEmpty()) << qPrintable(store->lastWriteError());
            // Fresh stores show what is on disk: the new value was saved and the URL already in
            // the file survived the write.
            EXPECT_EQ(openStore(file)->string(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));
            EXPECT_EQ(openStore(file)->string(QStringLiteral("vandril.serverURL")), QStringLiteral("http://example.org:1"));
            // The mask drops the file type bits. After a save only the owner may read or write the
            // file, although writeBytes asked for no particular mode.
            EXPECT_EQ(after.st_mode & 0777, 0600u);
        } else {
            EXPECT_TRUE(store->lastWriteError().startsWith(file)) << qPrintable(store->lastWriteError());
            EXPECT_TRUE(store->lastWriteError().contains(QLatin1String(c.reason))) << qPrintable(store->lastWriteError());
            // The inode number would change if the store put a new file in place of the old one,
            // even one of equal mode and size.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_size, before.st_size);
        }
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(home.file(QStringLiteral("config/Vandril"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Vandril.conf")});
    }
}

// Two stores are open on one file, and the first loaded it before the second wrote. A store that
// saved its whole copy from memory would wipe out the build number, so a change has to be merged
// with what the file holds at that moment.
TEST(Preferences, AChangeKeepsWhatAnotherProcessWroteMeanwhile)
{
    test::TempHome home;
    const QString file = home.file(QStringLiteral("Vandril.conf"));
    auto app = openStore(file);
    app->setValue(QStringLiteral("vandril.openWindowAtLaunch"), true);
    // The command line records the build it installed while the app runs.
    openStore(file)->setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("7"));
    // This write comes after the other store's, so it is the one that could lose the build number.
    // All three values must be there when the file is read again.
    app->setValue(QStringLiteral("vandril.firstRunCompleted"), true);

    auto reread = openStore(file);
    EXPECT_EQ(reread->string(QStringLiteral("vandril.serviceBuild")), QStringLiteral("7"));
    EXPECT_EQ(reread->boolean(QStringLiteral("vandril.openWindowAtLaunch")), true);
    EXPECT_EQ(reread->boolean(QStringLiteral("vandril.firstRunCompleted")), true);
}
