/*
 * Checks how a language is chosen from the user's list, where translation files are looked for,
 * and which files the application agrees to load. The choosing and folder functions take lists and
 * return plain values, so they are tested without touching any file. The loading tests call
 * installTranslationFile, which hands the caller a translator or null, and then look up one fixed
 * source text to see the effect. An installed translator acts on the whole application, so it must
 * be destroyed before the next lookup that expects English.
 */
#include "shared/translations.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace vandril::app {
namespace {

using namespace Qt::StringLiterals;

TEST(Translations, TheUsersFirstServedLanguageIsChosenAndEnglishNeedsNone)
{
    // The user's order counts first, then the closest form: pt-BR takes pt_BR before pt, and pt if
    // that is all there is. English needs no file, so en-US ahead of de-DE ends the search with an
    // empty answer even though de is served.
    const struct {
        const char* name;
        QStringList uiLanguages;
        QStringList available;
        QString expected;
    } cases[] = {
        {"exact region", {u"de-DE"_s, u"en-US"_s}, {u"de"_s}, u"de"_s},
        {"region served", {u"pt-BR"_s}, {u"pt"_s, u"pt_BR"_s}, u"pt_BR"_s},
        {"language for a region", {u"pt-BR"_s}, {u"pt"_s}, u"pt"_s},
        {"script kept", {u"sr-Latn-RS"_s}, {u"sr"_s, u"sr_Latn"_s}, u"sr_Latn"_s},
        {"second choice", {u"fr-FR"_s, u"fr"_s, u"de-DE"_s}, {u"de"_s}, u"de"_s},
        {"English first", {u"en-US"_s, u"de-DE"_s}, {u"de"_s}, QString()},
        {"English regional translation", {u"en-GB"_s, u"de"_s}, {u"en_GB"_s, u"de"_s}, u"en_GB"_s},
        {"none served", {u"fr-FR"_s}, {u"de"_s}, QString()},
        {"letter case", {u"de-de"_s}, {u"de_DE"_s}, u"de_DE"_s},
        {"no languages", {}, {u"de"_s}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseLanguage(c.uiLanguages, c.available), c.expected);
    }
}

TEST(Translations, QtsOwnTextsFollowInTheUsersFormOfTheChosenLanguage)
{
    // The answer stays within the chosen language, so that Qt's texts and the application's do not
    // mix: for fr-FR, de-AT with de chosen, Qt's fr is passed over. Within it the user's region
    // wins, so pt chosen for pt-BR still gives pt_BR.
    const struct {
        const char* name;
        QStringList uiLanguages;
        QString chosen;
        QStringList qtAvailable;
        QString expected;
    } cases[] = {
        {"same language", {u"de-DE"_s}, u"de"_s, {u"de"_s, u"fr"_s}, u"de"_s},
        {"the user's region", {u"pt-BR"_s}, u"pt"_s, {u"pt_BR"_s, u"pt_PT"_s}, u"pt_BR"_s},
        {"the nearest there is", {u"pt-BR"_s}, u"pt_BR"_s, {u"pt"_s}, u"pt"_s},
        {"ours from a later choice", {u"fr-FR"_s, u"de-AT"_s}, u"de"_s, {u"fr"_s, u"de"_s}, u"de"_s},
        {"Qt has none of it", {u"eo"_s}, u"eo"_s, {u"de"_s}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseQtLanguage(c.uiLanguages, c.chosen, c.qtAvailable), c.expected);
    }
}

TEST(Translations, TheBundleComesFirstThenEachDataFolder)
{
    // Four data folders give two entries after the bundle's: the relative one is dropped, and
    // /usr/share/ is the same folder as /usr/share.
    EXPECT_EQ(translationFolders(u"/opt/vandril"_s,
                                 {u"/home/u/.local/share/"_s, u"relative/share"_s, u"/usr/share"_s, u"/usr/share/"_s}),
              (QStringList{u"/opt/vandril/share/vandril-companion/translations"_s,
                           u"/home/u/.local/share/vandril-companion/translations"_s,
                           u"/usr/share/vandril-companion/translations"_s}));
}

// Any source text of the template will do: each one comes back marked.
const char kContext[] = "PanelRules";
const char kSource[] = "Stopped (masked)";

TEST(Translations, ACompiledFileTranslatesOnceInstalledAndStopsWhenDeleted)
{
    QCoreApplication& application = *QCoreApplication::instance();
    const QString english = QCoreApplication::translate(kContext, kSource);
    // Catches a translator still installed from elsewhere, which would spoil the comparisons
    // below.
    ASSERT_EQ(english, QString::fromLatin1(kSource));
    std::unique_ptr<QTranslator> translator(
        installTranslationFile(application, QString::fromUtf8(VANDRIL_PSEUDO_TRANSLATION)));
    ASSERT_NE(translator, nullptr);
    const QString translated = QCoreApplication::translate(kContext, kSource);
    EXPECT_TRUE(translated.startsWith(u'\u27e6') && translated.endsWith(u'\u27e7')) << translated.toStdString();
    // The source has 16 characters, so the marked text needs at least 16 * 14 / 10 = 22 in whole
    // numbers.
    EXPECT_GE(translated.size(), english.size() * 14 / 10);
    // Destroying a QTranslator also removes it from the application, so the next lookup is English
    // again.
    translator.reset();
    EXPECT_EQ(QCoreApplication::translate(kContext, kSource), english);
}

TEST(Translations, AFileAnotherUserCouldChangeIsNotLoaded)
{
    QCoreApplication& application = *QCoreApplication::instance();
    const test::TempHome home;
    const QByteArray compiled = [] {
        QFile file(QString::fromUtf8(VANDRIL_PSEUDO_TRANSLATION));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Empty contents would be refused whatever the mode, and the rows that expect a refusal would
    // pass for the wrong reason.
    ASSERT_FALSE(compiled.isEmpty());

    const struct {
        const char* name;
        mode_t mode;
        bool othersOwn;
        bool loads;
    } cases[] = {
        {"own, read-only for others", 0644, false, true},
        {"group may write", 0664, false, false},
        {"anyone may write", 0666, false, false},
        {"another user's", 0644, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file(QString::fromLatin1(c.name) + u".qm"_s);
        home.write(QString::fromLatin1(c.name) + u".qm"_s, compiled);
        // The mode is set outright because that of a newly written file depends on the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        if (c.othersOwn) {
            // The skip leaves the whole test, not just this row, so the row that needs root stays
            // last.
            if (::geteuid() != 0)
                GTEST_SKIP() << "giving a file away takes root";
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        // The translator lives for one row only, so a file that loaded cannot make the next row's
        // lookup look translated.
        std::unique_ptr<QTranslator> translator(installTranslationFile(application, path));
        EXPECT_EQ(translator != nullptr, c.loads);
        EXPECT_EQ(QCoreApplication::translate(kContext, kSource) != QString::fromLatin1(kSource), c.loads);
    }
}

TEST(Translations, AFileThatIsNoTranslationIsNotLoaded)
{
    const test::TempHome home;
    home.write(u"vandril_companion_de.qm"_s, "not a catalogue");
    EXPECT_EQ(installTranslationFile(*QCoreApplication::instance(), home.file(u"vandril_companion_de.qm"_s)), nullptr);
    EXPECT_EQ(installTranslationFile(*QCoreApplication::instance(), home.file(u"missing.qm"_s)), nullptr);
}

} // namespace
} // namespace vandril::app
