/*
 * Runs the file helpers against real files, folders, links, FIFOs and devices and checks which of
 * them they accept. pathKindAt and replaceOwnFile judge the path itself, so a link is refused for
 * writing, while the reading and opening helpers follow a link and judge what it reaches. A
 * refusal comes back as a Result with a message, and the reading and opening helpers also put an
 * errno value in an optional out parameter. Each test builds its own TempHome, so nothing carries
 * over between tests.
 */
#include "platform/files.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vandril::platform::files {
namespace {

TEST(ReplaceOwnFile, WritesOnlyWhereNothingOrAFileOfOursIs)
{
    test::TempHome home;
    home.write(u"target"_s, "theirs");
    home.write(u"ours"_s, "old");
    ASSERT_TRUE(QFile::link(u"/dev/null"_s, home.file(u"masked"_s)));
    ASSERT_TRUE(QFile::link(home.file(u"target"_s), home.file(u"link"_s)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(u"fifo"_s)).constData(), 0600), 0);
    struct Case {
        const char* name;
        QString path;
        // Checked before the call and, for a refusal, once more after it.
        PathKind kind;
        bool written;
    };
    const Case cases[] = {
        {"nothing there", home.file(u"new"_s), PathKind::missing, true},
        {"a file of ours", home.file(u"ours"_s), PathKind::ownRegularFile, true},
        {"a mask: a link to /dev/null", home.file(u"masked"_s), PathKind::link, false},
        {"a link to another file", home.file(u"link"_s), PathKind::link, false},
        {"a FIFO", home.file(u"fifo"_s), PathKind::other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathKindAt(c.path), c.kind);
        const Result<void> written = replaceOwnFile(c.path, "new", 0644);
        EXPECT_EQ(written.ok(), c.written) << qPrintable(written.error().message);
        if (c.written) {
            EXPECT_EQ(home.read(QFileInfo(c.path).fileName()), "new");
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(c.path).constData(), &info), 0);
            // The mask drops the file type: a regular file's st_mode of 0100644 becomes 0644.
            EXPECT_EQ(info.st_mode & 0777, 0644u);
        } else {
            EXPECT_FALSE(written.error().message.isEmpty());
            // Renaming a new file over a link would leave the link's target untouched, so the
            // target's content alone would not show it; the changed kind does.
            EXPECT_EQ(pathKindAt(c.path), c.kind) << "the path was replaced";
        }
    }
    // Nothing went through the links.
    EXPECT_EQ(home.read(u"target"_s), "theirs");
    QString target;
    // The optional second argument takes where the link leads.
    EXPECT_EQ(pathKindAt(home.file(u"masked"_s), &target), PathKind::link);
    EXPECT_EQ(target, u"/dev/null"_s);
}

TEST(ReadRegularFile, ReadsAFileUpToTheCap)
{
    test::TempHome home;
    home.write(u"small"_s, "hello");
    // Exactly the cap of 64, which is still read. The refusal test uses 65, one byte over.
    home.write(u"exact"_s, QByteArray(64, 'x'));
    home.write(u"empty"_s, {});

    const auto small = readRegularFile(home.file(u"small"_s), 64);
    ASSERT_TRUE(small.ok()) << qPrintable(small.error().message);
    EXPECT_EQ(small.value(), "hello");
    const auto exact = readRegularFile(home.file(u"exact"_s), 64);
    ASSERT_TRUE(exact.ok()) << qPrintable(exact.error().message);
    EXPECT_EQ(exact.value().size(), 64);
    // An empty file is a success with an empty value, not an error.
    const auto empty = readRegularFile(home.file(u"empty"_s), 64);
    ASSERT_TRUE(empty.ok()) << qPrintable(empty.error().message);
    EXPECT_TRUE(empty.value().isEmpty());
}

TEST(ReadRegularFile, FollowsALinkToARegularFile)
{
    test::TempHome home;
    home.write(u"target"_s, "through the link");
    ASSERT_TRUE(QFile::link(home.file(u"target"_s), home.file(u"link"_s)));
    const auto read = readRegularFile(home.file(u"link"_s), 64);
    ASSERT_TRUE(read.ok()) << qPrintable(read.error().message);
    EXPECT_EQ(read.value(), "through the link");
}

TEST(ReadRegularFile, RefusesWhatIsNotASmallRegularFile)
{
    test::TempHome home;
    home.write(u"large"_s, QByteArray(65, 'x'));
    home.write(u"folder/inside"_s, "x");
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, home.file(u"zero"_s)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(u"fifo"_s)).constData(), 0600), 0);

    struct Case {
        const char* name;
        QString path;
        QString reason;
        int code;
    };
    // A refusal by kind gives EINVAL and one by size EFBIG, while a failed lookup keeps its own
    // errno.
    const Case cases[] = {
        {"missing", home.file(u"missing"_s), u"No such file"_s, ENOENT},
        {"over the cap", home.file(u"large"_s), u"larger than 64 bytes"_s, EFBIG},
        {"folder", home.file(u"folder"_s), u"not a regular file"_s, EINVAL},
        // Would grow without end if read whole.
        {"link to /dev/zero", home.file(u"zero"_s), u"not a regular file"_s, EINVAL},
        // Would block in open() until a writer comes.
        {"FIFO without a writer", home.file(u"fifo"_s), u"not a regular file"_s, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0 each turn, so a code left from an earlier case cannot pass.
        int code = 0;
        const auto read = readRegularFile(c.path, 64, &code);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(read.error().message.contains(c.path)) << qPrintable(read.error().message);
        EXPECT_TRUE(read.error().message.contains(c.reason)) << qPrintable(read.error().message);
    }
}

TEST(ReadProtectedFile, ReadsOnlyWhatNoOtherUserMayChange)
{
    test::TempHome home;
    struct Case {
        const char* name;
        mode_t mode;
        bool givenAway;
        bool read;
    };
    // Write permission is what counts: 0664 carries the group's bit 0020 and 0646 the others' bit
    // 0002, while being readable by others, as in 0644, is fine. Ownership counts too: 0644 in
    // another user's hands is refused.
    const Case cases[] = {
        {"own, others read", 0644, false, true}, {"own, private", 0600, false, true},
        {"group may write", 0664, false, false}, {"anyone may write", 0646, false, false},
        {"another user's", 0644, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        home.write(name, "catalogue");
        const QByteArray path = QFile::encodeName(home.file(name));
        // The mode a file is created with passes through the umask. chmod does not, so 0664 stays
        // 0664 under a umask of 022 as well.
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        if (c.givenAway) {
            // A skip leaves the whole test, so cases that run without root have to come before
            // this one.
            if (::geteuid() != 0)
                GTEST_SKIP() << "giving a file away takes root";
            ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        }
        int code = 0;
        const auto read = readProtectedFile(home.file(name), 64, &code);
        EXPECT_EQ(read.ok(), c.read);
        if (read.ok())
            EXPECT_EQ(read.value(), QByteArray("catalogue"));
        else
            EXPECT_EQ(code, EPERM) << qPrintable(read.error().message);
    }
    // Through a link, the file it reaches is judged.
    ASSERT_TRUE(QFile::link(home.file(u"group may write"_s), home.file(u"link"_s)));
    // Uses the file the loop left behind at mode 0664, found under its case name; renaming that
    // case would leave the link dangling.
    EXPECT_FALSE(readProtectedFile(home.file(u"link"_s), 64).ok());
}

TEST(OpenRegularFile, OpensARegularFileAndRefusesAnythingElseWithoutBlocking)
{
    test::TempHome home;
    home.write(u"log"_s, "line\n");
    home.write(u"folder/inside"_s, "x");
    ASSERT_TRUE(QFile::link(home.file(u"log"_s), home.file(u"link"_s)));
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, home.file(u"zero"_s)));
    // No mkfifo call here: the helper has to have made the FIFO, as the cases expect EINVAL and
    // not ENOENT.
    const test::FifoRescue fifo(home.file(u"fifo"_s));
    ASSERT_TRUE(QFile::link(home.file(u"fifo"_s), home.file(u"fifo-link"_s)));

    struct Case {
        const char* name;
        QString path;
        // 0: opened.
        int code;
    };
    // A device is refused even where reading would end at once, as with /dev/null.
    const Case cases[] = {
        {"regular file", home.file(u"log"_s), 0},
        {"link to a regular file", home.file(u"link"_s), 0},
        {"missing", home.file(u"missing"_s), ENOENT},
        {"folder", home.file(u"folder"_s), EINVAL},
        {"link to /dev/zero", home.file(u"zero"_s), EINVAL},
        {"/dev/null", u"/dev/null"_s, EINVAL},
        {"FIFO without a writer", home.file(u"fifo"_s), EINVAL},
        {"link to a FIFO", home.file(u"fifo-link"_s), EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh each turn, so a file opened for one case cannot stand in for the next.
        QFile file;
        int code = 0;
        const Result<void> opened = openRegularFile(file, c.path, &code);
        EXPECT_EQ(opened.ok(), c.code == 0);
        // Success must leave the code at 0.
        EXPECT_EQ(code, c.code);
        if (opened) {
            // Bounded, so that a device opened by mistake cannot hang the test.
            EXPECT_EQ(file.read(64), "line\n");
        } else {
            EXPECT_FALSE(file.isOpen());
            EXPECT_TRUE(opened.error().message.contains(c.path)) << qPrintable(opened.error().message);
        }
    }
    EXPECT_FALSE(fifo.rescued()) << "openRegularFile blocked in open()";
}

} // namespace
} // namespace vandril::platform::files
