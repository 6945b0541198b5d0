// The web window's own words under the build's pseudo-translation: the
// overlays, the window's title and the leave question.

#include "pseudo_translation.h"
#include "test_support.h"
#include "webapp/navigation_rules.h"
#include "webapp/web_window_rules.h"

#include <QUrl>

#include <optional>

using namespace Qt::StringLiterals;

namespace vandril::test {
namespace {

TEST(WebWindowTranslation, ItsOverlaysTitlesAndLeaveQuestionAreTranslated)
{
    // Has to be in place before any text is made, since the rules below return finished strings.
    const PseudoTranslation pseudo;
    // Without the loaded translation each later check would fail for a reason that has nothing to
    // do with the words.
    ASSERT_TRUE(pseudo.loaded());
    const struct {
        const char* name;
        bool running;
        bool unreachable;
        bool working;
    } overlays[] = {
        {"stopped", false, false, false},
        {"starting", false, false, true},
        {"unreachable", true, true, false},
    };
    for (const auto& c : overlays) {
        SCOPED_TRACE(c.name);
        const std::optional<webapp::OverlayContent> overlay = webapp::overlayFor(c.running, c.unreachable, c.working);
        // No overlay is a possible answer, so this is checked before the content is read.
        ASSERT_TRUE(overlay.has_value());
        EXPECT_TRUE(isPseudoTranslated(overlay->title)) << qPrintable(overlay->title);
        EXPECT_TRUE(isPseudoTranslated(overlay->actionLabel)) << qPrintable(overlay->actionLabel);
    }

    const QUrl page(u"http://127.0.0.1:8080/notes"_s);
    const QString title = webapp::windowTitleFor(u"Notes"_s, page);
    // The page's own title has to come through unchanged inside the translated one.
    EXPECT_TRUE(isPseudoTranslated(title) && title.contains(u"Notes"_s)) << qPrintable(title);
    // The second round has an empty page title, so the question's wording for a page without a
    // name is checked as well.
    for (const QString& pageTitle : {u"Notes"_s, QString()}) {
        SCOPED_TRACE(pageTitle.toStdString());
        const webapp::PageQuestion leave = webapp::pageQuestion(true, pageTitle, page, QString());
        for (const QString& text : {leave.title, leave.text, leave.acceptLabel, leave.rejectLabel})
            EXPECT_TRUE(isPseudoTranslated(text)) << qPrintable(text);
    }
}

} // namespace
} // namespace vandril::test
