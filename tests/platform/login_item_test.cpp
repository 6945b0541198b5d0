/*
 * Checks the desktop entry that XdgAutostartLoginItem writes so that the application starts at
 * login, and its removal. The entry is written into a temporary home and read back in two ways: as
 * exact text, and through a small reader that undoes the Exec escaping and must return the
 * original path. Because the reader is written apart from the code under test, both have to agree
 * on the order of the escaping layers.
 */
#include "platform/login_item.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace vandril::platform {
namespace {

// Reads an Exec value back the way a desktop environment does: first the
// escapes of every string value, then the quoting of one argument, then
// the field-code percent.
QString parseSingleExecArgument(const QString& value)
{
    QString unescaped;
    // First layer. For the path /a"b the file holds two backslashes before the inner quote. This
    // pass turns them into one, and the next pass reads that one as the escape of the quote.
    // Merging the passes would give a different result.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            // An escape not listed here yields the character after the backslash, which is how a
            // doubled backslash becomes a single one.
            unescaped += next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u'r' ? u'\r' : next == u's' ? u' ' : next;
        } else {
            unescaped += value[i];
        }
    }
    EXPECT_TRUE(unescaped.startsWith(u'"') && unescaped.endsWith(u'"')) << qPrintable(unescaped);
    const QString inner = unescaped.mid(1, unescaped.size() - 2);
    QString argument;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'\\') {
            // A backslash at the very end has nothing to escape. It gives a null character, which
            // fails the check below instead of reading past the end.
            const QChar next = i + 1 < inner.size() ? inner[++i] : QChar();
            EXPECT_TRUE(next == u'"' || next == u'`' || next == u'$' || next == u'\\') << "stray escape";
            argument += next;
        } else if (inner[i] == u'"') {
            ADD_FAILURE() << "unescaped quote inside the argument";
        } else if (inner[i] == u'%') {
            EXPECT_TRUE(i + 1 < inner.size() && inner[i + 1] == u'%') << "field code in the path";
            // Appends one percent sign and steps over the second, so 100%%u comes back as 100%u.
            argument += inner[i++];
        } else {
            argument += inner[i];
        }
    }
    return argument;
}

// Returns the first Exec line without its key, or an empty string if there is none, which then
// fails the quote check in the parser. A raw line feed in the path would cut the value short here.
QString execValue(const QByteArray& entry)
{
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

TEST(XdgAutostartLoginItem, WritesAMinimalEntry)
{
    test::TempHome home;
    XdgAutostartLoginItem item(home.file(u".config/autostart"_s), u"/opt/vandril/bin/vandril"_s);
    // The path is available before anything has been registered.
    EXPECT_EQ(item.entryPath(), home.file(u".config/autostart/vandril.desktop"_s));
    ASSERT_TRUE(item.registerItem().ok());
    EXPECT_EQ(home.read(u".config/autostart/vandril.desktop"_s),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Vandril\n"
              "Exec=\"/opt/vandril/bin/vandril\"\n"
              "X-GNOME-Autostart-enabled=true\n"
              "NoDisplay=false\n");
}

TEST(XdgAutostartLoginItem, QuotesHostileExecutablePaths)
{
    struct Case {
        const char* name;
        QString executable;
        QString expectedExec; // empty: only the round trip is checked
    };
    // Quoting comes first and string escaping second, so the counts multiply: one backslash is
    // doubled by the quoting and doubled again by the escaping, which makes four. A dollar sign
    // needs one backslash from the quoting, and the escaping makes it two. A line feed is written
    // as a backslash and the letter n.
    const Case cases[] = {
        {"spaces", u"/home/me/My Apps/Vandril"_s, u"\"/home/me/My Apps/Vandril\""_s},
        {"double quote", u"/a\"b"_s, uR"("/a\\"b")"_s},
        {"dollar and backtick", u"/$HOME/`id`"_s, uR"("/\\$HOME/\\`id\\`")"_s},
        {"backslash becomes four", u"/a\\b"_s, uR"("/a\\\\b")"_s},
        {"percent is no field code", u"/100%u/x"_s, u"\"/100%%u/x\""_s},
        {"single quote and shell characters", u"/it's;&|<>*?#()~/x"_s, u"\"/it's;&|<>*?#()~/x\""_s},
        {"line feed stays on the line", u"/a\nb"_s, uR"("/a\nb")"_s},
        {"everything at once", u"/opt/My \"Apps\"/$x `y` \\z 5%/ünï😀/Vandril"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        XdgAutostartLoginItem item(home.file(u"autostart"_s), c.executable);
        ASSERT_TRUE(item.registerItem().ok());
        const QByteArray entry = home.read(u"autostart/vandril.desktop"_s);
        // Six line feeds for the six lines of the entry. A seventh would mean that part of the
        // path had become a line of its own.
        EXPECT_EQ(entry.count('\n'), 6) << entry.constData();
        const QString exec = execValue(entry);
        if (!c.expectedExec.isEmpty()) {
            EXPECT_EQ(exec, c.expectedExec);
        }
        EXPECT_EQ(parseSingleExecArgument(exec), c.executable);
    }
}

TEST(XdgAutostartLoginItem, RegisterAndUnregister)
{
    test::TempHome home;
    const QString folder = home.file(u"deep/config/autostart"_s);
    XdgAutostartLoginItem item(folder, u"/opt/vandril/bin/vandril"_s);

    // Removing an entry that does not exist counts as success, both before the first registration
    // and after the removal at the end, so callers need not check first.
    EXPECT_TRUE(item.unregisterItem().ok()) << "nothing to remove is fine";
    ASSERT_TRUE(item.registerItem().ok());
    ASSERT_TRUE(item.registerItem().ok()) << "registering twice is fine";
    EXPECT_TRUE(QFile::exists(item.entryPath()));
    // Hidden files are listed as well, so a temporary file left behind by either registration
    // would show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"vandril.desktop"_s});
    ASSERT_TRUE(item.unregisterItem().ok());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_TRUE(item.unregisterItem().ok());
}

TEST(XdgAutostartLoginItem, RegisterFailsWhenTheFolderCannotExist)
{
    test::TempHome home;
    // No folder can be created below a plain file, so registration has to fail. It must report
    // that through the result, with a message, and not look like a success.
    home.write(u"blocker"_s, "a file where the folder should be");
    XdgAutostartLoginItem item(home.file(u"blocker/autostart"_s), u"/opt/vandril/bin/vandril"_s);
    const Result<void> result = item.registerItem();
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error().message.isEmpty());
}

} // namespace
} // namespace vandril::platform
