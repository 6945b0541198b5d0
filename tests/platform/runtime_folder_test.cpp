/*
 * Offers userRuntimeFolder three candidates, the session's folder, the system's and a fallback,
 * and checks which one it settles on. They are tried in that order, and one is passed over when it
 * is relative, a link, not a folder, owned by someone else or open to others. A missing fallback
 * is created, and when the fallback is refused too, the result is an error that names it. The
 * folders live in one temporary root.
 */
#include "platform/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vandril::platform {
namespace {

QString madeFolder(const QTemporaryDir& root, const char* name, mode_t mode)
{
    const QString path = root.filePath(QString::fromUtf8(name));
    // EXPECT and not ASSERT, which returns without a value and so does not compile in a function
    // that has one to return.
    EXPECT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0);
    // mkdir applies the umask, so 01777 would come out as 01755 under 022; chmod sets the exact
    // mode.
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    return path;
}

// Another user who makes the folder first, or a link, or a folder anyone may
// write in, must not decide whether the one-instance lock holds.
TEST(RuntimeFolder, OnlyAFolderOfTheUsersOwnClosedToOthersIsUsed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const uid_t me = ::geteuid();
    const QString good = madeFolder(root, "good", 0700);
    const QString open = madeFolder(root, "open", 0755);
    const QString shared = madeFolder(root, "shared", 01777);
    const QString link = root.filePath(QStringLiteral("link"));
    // Leads to a folder that would be accepted, so a refusal can only come from the link.
    ASSERT_TRUE(QFile::link(good, link));
    const QString file = root.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString missing = root.filePath(QStringLiteral("missing"));
    const QString fresh = root.filePath(QStringLiteral("fresh"));

    struct Case {
        const char* name;
        RuntimeFolderCandidates candidates;
        // Passing me + 1 makes the test's own folders belong to somebody else without needing
        // root.
        uid_t uid;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        {"the session's folder", {good, missing, fresh}, me, good},
        {"the session's folder open to others", {open, good, fresh}, me, good},
        {"the session's folder is a link", {link, missing, fresh}, me, fresh},
        {"the session's folder is a file", {file, good, fresh}, me, good},
        {"no session folder, the system's", {QString(), good, fresh}, me, good},
        {"the session's folder is another user's", {good, missing, fresh}, me + 1, QString()},
        {"made when missing", {QString(), missing, fresh}, me, fresh},
        {"a fallback another user made first", {QString(), missing, good}, me + 1, QString()},
        {"a fallback open to all", {QString(), missing, shared}, me, QString()},
        {"a fallback that is a link", {QString(), missing, link}, me, QString()},
        {"a relative session folder", {QStringLiteral("run"), missing, fresh}, me, fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier turn may have made this folder; with it gone, a case that expects it sees it
        // created anew.
        QDir(fresh).removeRecursively();
        const Result<QString> chosen = userRuntimeFolder(c.candidates, c.uid);
        if (c.expected.isEmpty()) {
            ASSERT_FALSE(chosen.ok()) << chosen.value().toStdString();
            // Says where: the user must be able to act on it.
            EXPECT_TRUE(chosen.error().message.contains(c.candidates.fallback)) << chosen.error().message.toStdString();
            continue;
        }
        ASSERT_TRUE(chosen.ok()) << chosen.error().message.toStdString();
        EXPECT_EQ(chosen.value(), c.expected);
    }
    // One made by us is closed from the start.
    QDir(fresh).removeRecursively();
    ASSERT_TRUE(userRuntimeFolder({QString(), missing, fresh}, me).ok());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fresh).constData(), &info), 0);
    // 07777 takes in the setuid, setgid and sticky bits besides the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

} // namespace
} // namespace vandril::platform
