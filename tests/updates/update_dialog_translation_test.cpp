// The update dialog under the build's pseudo-translation: every outcome
// translated and nothing cut off.

#include "pseudo_translation.h"
#include "test_support.h"
#include "updates/appcast.h"
#include "updates/update_dialog.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace vandril::test {
namespace {

TEST(UpdateDialogTranslation, EachOutcomeIsTranslatedAndFits)
{
    // Declared before the loop, so it outlives each dialog built there; the check on the next line
    // ends the test early if loaded() is false.
    const PseudoTranslation pseudo;
    ASSERT_TRUE(pseudo.loaded());
    using Outcome = updates::UpdateCheckResult::Outcome;
    updates::UpdateCheckResult available;
    available.outcome = Outcome::UpdateAvailable;
    available.currentVersion = u"1.2.0"_s;
    available.newest = {u"Vandril 1.3.0"_s, u"130"_s, u"1.3.0"_s, QUrl(u"https://updates.vandril.app/1.3.0"_s)};
    updates::UpdateCheckResult upToDate;
    upToDate.outcome = Outcome::UpToDate;
    upToDate.currentVersion = u"1.2.0"_s;
    // No outcome is set here, so this case relies on the value UpdateCheckResult starts with.
    updates::UpdateCheckResult failed;
    failed.currentVersion = u"1.2.0"_s;
    // A channel without an item leaves newestAppcastItem nothing to return, so the dialog gets a
    // message the parser really produces. Adding an item to this feed would leave no error to
    // read.
    failed.problem = updates::newestAppcastItem("<rss><channel></channel></rss>").error().message;
    const struct {
        const char* name;
        const updates::UpdateCheckResult* result;
    } cases[] = {{"update available", &available}, {"up to date", &upToDate}, {"failed", &failed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates::UpdateDialog dialog(*c.result);
        dialog.show();
        // Runs the events that show() queued, so the texts are examined in a dialog that has been
        // laid out.
        QCoreApplication::processEvents();
        // The OK button is Qt's own, translated by Qt's catalogue.
        const QStringList untranslated = untranslatedTexts(&dialog, {u"OK"_s, u"&OK"_s});
        EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(u'\n'));
        const QStringList cutOff = cutOffTexts(&dialog);
        EXPECT_TRUE(cutOff.isEmpty()) << qPrintable(cutOff.join(u'\n'));
    }
}

} // namespace
} // namespace vandril::test
