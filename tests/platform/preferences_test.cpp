#include "platform/bundle_info.h"
#include "platform/preferences.h"
#include "test_support.h"

#include <QDir>
#include <QSettings>

using namespace vandril;

namespace {

std::unique_ptr<platform::SettingsPreferences> openStore(const QString& file)
{
    return std::make_unique<platform::SettingsPreferences>(std::make_unique<QSettings>(file, QSettings::IniFormat));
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
    EXPECT_EQ(store->boolean(QStringLiteral("vandril.firstRunCompleted")), false);
    EXPECT_EQ(store->string(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));
    EXPECT_EQ(store->boolean(QStringLiteral("vandril.serviceRemovedByUser")), std::nullopt);
    EXPECT_EQ(store->string(QStringLiteral("vandril.missing")), std::nullopt);

    store->remove(QStringLiteral("vandril.serviceBuild"));
}

TEST(Preferences, ValuesOfTheWrongTypeReadAsAbsent)
{
    test::MemoryPreferences store;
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
    bundle.version.toInt(&isNumber);
    EXPECT_TRUE(isNumber) << qPrintable(bundle.version);
    // The bundle is the folder above the executable's folder.
    EXPECT_EQ(bundle.bundlePath + QStringLiteral("/") + QDir(QCoreApplication::applicationDirPath()).dirName(),
              QCoreApplication::applicationDirPath());
}

TEST(Preferences, AFileWhereTheSettingsFolderShouldBeIsReportedWithItsPath)
{
    test::TempHome home;
    home.write(QStringLiteral("config/Vandril"), "not a folder");
    const QString file = home.file(QStringLiteral("config/Vandril/Vandril.conf"));
    auto store = openStore(file);
    // Known before any change, so the launch can avoid acting on values it cannot keep.
    EXPECT_EQ(store->lastWriteError(), file);
    store->setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    EXPECT_EQ(store->lastWriteError(), file);

    const QString writable = home.file(QStringLiteral("Vandril.conf"));
    auto good = openStore(writable);
    good->setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    EXPECT_TRUE(good->lastWriteError().isEmpty());
}
