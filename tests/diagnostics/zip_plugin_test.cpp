/*
 * Writes a small folder to a ZIP through a plug-in given by its path, and compares what comes back
 * with what is on disk. One table drives all three cases through zipFolderWithPlugin, which
 * returns nothing on success and a message on failure; a success is then confirmed by listing the
 * ZIP with unzip.
 */
#include "diagnostics/zip_folder_loader.h"
#include "test_support.h"

#include <QFile>
#include <QProcess>

using namespace vandril::diagnostics;
using namespace Qt::StringLiterals;

namespace {

// The -Z1 option prints bare entry names, one to a line, in archive order.
QStringList zipEntries(const QString& zip)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-Z1"_s, zip});
    unzip.waitForFinished(60000);
    return QString::fromUtf8(unzip.readAllStandardOutput()).trimmed().split(u'\n', Qt::SkipEmptyParts);
}

// The tray application writes its ZIPs through the bundle's plug-in: the
// real one writes them, and a missing or foreign one is a message for the
// alert, never a crash, and leaves no file behind.
TEST(ZipPlugin, WritesThroughTheBundlesPluginOrSaysWhyNot)
{
    const vandril::test::TempHome work;
    const QString staging = work.file(u"staging"_s);
    work.write(u"staging/server.log"_s, "ready\n");
    // This file has a library's name but holds plain text, so it exists and still cannot be
    // loaded.
    const QString notALibrary = work.file(u"vandril-zip.so"_s);
    work.write(u"vandril-zip.so"_s, "not a library");

    struct Case {
        const char* name;
        QString plugin;
        QString messageStart;  // empty: written
    };
    const Case cases[] = {
        {"the bundle's plug-in", zipPluginPath(QStringLiteral(VANDRIL_TEST_BUNDLE_DIR)), {}},
        {"no plug-in", zipPluginPath(work.file(u"gone"_s)), u"The application's ZIP writer could not be loaded: "_s},
        {"not a library", notALibrary, u"The application's ZIP writer could not be loaded: "_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString target = work.file(QString::fromLatin1(test.name) + u".zip"_s);
        const std::optional<QString> failed =
            zipFolderWithPlugin(test.plugin, {staging, u"Vandril Logs"_s, {u"server.log"_s}, target, u"Logs.zip"_s});
        if (test.messageStart.isEmpty()) {
            ASSERT_FALSE(failed) << failed->toStdString();
            EXPECT_EQ(zipEntries(target), (QStringList{u"Vandril Logs/"_s, u"Vandril Logs/server.log"_s}));
        } else {
            // Only the start of the message is fixed; what follows it is printed if the comparison
            // fails.
            ASSERT_TRUE(failed);
            EXPECT_TRUE(failed->startsWith(test.messageStart)) << failed->toStdString();
            EXPECT_FALSE(QFile::exists(target));
        }
    }
}

} // namespace
