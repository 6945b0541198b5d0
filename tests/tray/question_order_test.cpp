// The first-run sheet and the removal alert, one question at a time.

#include "tray/question_order.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vandril::test {
namespace {

// Plays each list of steps on a new QuestionOrder and compares the sheets shown so far after each
// step, so a sheet that comes too early, too late or twice fails at that step.
TEST(QuestionOrder, ASheetDueWhileTheAlertIsUpWaitsForItsAnswer)
{
    struct Step {
        enum { Open, Answer, Sheet } what;
        const char* sheet = "";
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The sheets shown, in order, after each step.
        std::vector<std::vector<std::string>> shown;
    };
    // With two alerts open, the first answer leaves one open and the sheet still waits; the second
    // answer shows it. An answer with none open must not count ahead: the next sheet is shown at
    // once.
    const Case cases[] = {
        {"no alert: at once", {{Step::Sheet, "first"}}, {{"first"}}},
        {"after the alert's answer", {{Step::Open}, {Step::Sheet, "first"}, {Step::Answer}}, {{}, {}, {"first"}}},
        {"an alert asked for while the sheet is up opens at once, and nothing waits",
         {{Step::Sheet, "first"}, {Step::Open}, {Step::Answer}},
         {{"first"}, {"first"}, {"first"}}},
        {"two alerts: after both",
         {{Step::Open}, {Step::Open}, {Step::Sheet, "first"}, {Step::Answer}, {Step::Answer}},
         {{}, {}, {}, {}, {"first"}}},
        {"the later sheet stands for the earlier",
         {{Step::Open}, {Step::Sheet, "first"}, {Step::Sheet, "second"}, {Step::Answer}},
         {{}, {}, {}, {"second"}}},
        {"an answer with none open", {{Step::Answer}, {Step::Sheet, "first"}}, {{}, {"first"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::QuestionOrder order;
        std::vector<std::string> shown;
        // The loop uses one index for both lists, so a case with lists of unequal length stops
        // here.
        ASSERT_EQ(c.steps.size(), c.shown.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.what) {
            case Step::Open:
                order.alertOpened();
                break;
            case Step::Answer:
                order.alertAnswered();
                break;
            case Step::Sheet:
                // The name is copied into the callback, which may run only in a later step, when
                // an alert is answered.
                order.showSheet([&shown, name = std::string(step.sheet)] { shown.push_back(name); });
                break;
            }
            EXPECT_EQ(shown, c.shown[i]) << "after step " << i;
        }
    }
}

} // namespace
} // namespace vandril::test
