// The dialog that tells the user what an update check found.

#include "test_support.h"
#include "updates/update_dialog.h"

#include <QApplication>

namespace vandril::test {
namespace {

using Outcome = updates::UpdateCheckResult::Outcome;

// The failure text, the installed version 1.2.0 and the feed version 43 are set whatever the
// outcome. A dialog that took a text from a field meant for another outcome would then show words
// that no case expects. The short version and the link stay empty unless a case passes them.
updates::UpdateCheckResult result(Outcome outcome, const QString& shortVersion = {}, const QUrl& link = {})
{
    updates::UpdateCheckResult r;
    r.outcome = outcome;
    r.currentVersion = QStringLiteral("1.2.0");
    r.newest.version = QStringLiteral("43");
    r.newest.shortVersion = shortVersion;
    r.newest.link = link;
    r.problem = QStringLiteral("The update server could not be reached.");
    return r;
}

TEST(UpdateDialog, TellsEachOutcome)
{
    struct Case {
        const char* name;
        updates::UpdateCheckResult result;
        QString heading;
        QString message;
        QString link;
    };
    // Heading and message are expected as plain text, the link as HTML, so the same short version
    // "<b>2</b>" stands unchanged in the message but as "&lt;b&gt;2&lt;/b&gt;" in the link. In the
    // address "&" becomes "&amp;" and a quote becomes "%22", which keeps it from ending the href
    // early. The "up to date" case passes a link and still expects none, so the outcome decides as
    // well as the address.
    const Case cases[] = {
        {"update with link", result(Outcome::UpdateAvailable, QStringLiteral("1.3.0"), QUrl(QStringLiteral("https://example.test/r?a=1&b=2"))),
         QStringLiteral("A new version of Vandril is available!"),
         QStringLiteral("Vandril 1.3.0 is available; you have 1.2.0. Install it with your system's package manager "
                        "or from the release page."),
         QStringLiteral(R"(<a href="https://example.test/r?a=1&amp;b=2">Open the release page for Vandril 1.3.0</a>)")},
        {"markup in the feed stays text",
         result(Outcome::UpdateAvailable, QStringLiteral("<b>2</b>"), QUrl(QStringLiteral("https://example.test/\"x"))),
         QStringLiteral("A new version of Vandril is available!"),
         QStringLiteral("Vandril <b>2</b> is available; you have 1.2.0. Install it with your system's package "
                        "manager or from the release page."),
         QStringLiteral(R"(<a href="https://example.test/%22x">Open the release page for Vandril &lt;b&gt;2&lt;/b&gt;</a>)")},
        {"update without link", result(Outcome::UpdateAvailable, QStringLiteral("1.3.0")),
         QStringLiteral("A new version of Vandril is available!"),
         QStringLiteral("Vandril 1.3.0 is available; you have 1.2.0. Install it with your system's package manager "
                        "or from the release page."),
         QString()},
        {"up to date", result(Outcome::UpToDate, QStringLiteral("1.2.0"), QUrl(QStringLiteral("https://example.test/"))),
         QStringLiteral("You're up to date!"), QStringLiteral("Vandril 1.2.0 is the newest version available."),
         QString()},
        {"failed", result(Outcome::Failed), QStringLiteral("Vandril could not check for updates."),
         QStringLiteral("The update server could not be reached."), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updates::UpdateDialog dialog(c.result);
        EXPECT_EQ(dialog.heading(), c.heading);
        EXPECT_EQ(dialog.message(), c.message);
        // A null QString compares equal to an empty one, so the cases without a link accept
        // either.
        EXPECT_EQ(dialog.linkText(), c.link);
    }
}

TEST(UpdateDialog, PresenterShowsOneDialogAtATime)
{
    updates::DialogUpdatePresenter presenter;
    presenter.present(result(Outcome::UpToDate, QStringLiteral("1.2.0")));
    // The QPointer turns null when the dialog is deleted, which lets the test watch for its end
    // without touching freed memory.
    QPointer<updates::UpdateDialog> first = presenter.currentDialog();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // A second result must replace the open dialog, not add another beside it.
    presenter.present(result(Outcome::Failed));
    // The first dialog may still exist when present() returns, so its deletion is waited for.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    ASSERT_TRUE(presenter.currentDialog());
    EXPECT_EQ(presenter.currentDialog()->heading(), QStringLiteral("Vandril could not check for updates."));
    presenter.currentDialog()->close();
}

} // namespace
} // namespace vandril::test
