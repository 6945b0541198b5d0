/*
 * Checks how the load state counts failed page loads, asks for reloads and finally reports the
 * page as unreachable. A failure makes a reload due while the budget lasts; the next one after
 * that switches to unreachable and announces it by signal. Success, trying again and restarting
 * each bring the full budget back, but only trying again leaves a reload due.
 */
#include "webapp/web_app_load_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using vandril::webapp::WebAppLoadState;

TEST(WebAppLoadState, TenReloadsThenUnreachable)
{
    WebAppLoadState load;
    QSignalSpy published(&load, &WebAppLoadState::unreachableChanged);
    // The first load and ten reloads fail; each failure but the last asks
    // for one more reload.
    for (int failure = 1; failure <= WebAppLoadState::kRetryBudget; ++failure) {
        load.loadFailed();
        EXPECT_TRUE(load.takeReload()) << failure;
        // With a budget of ten, the third failure leaves seven.
        EXPECT_EQ(load.attemptsLeft(), WebAppLoadState::kRetryBudget - failure);
        EXPECT_FALSE(load.unreachable());
    }
    // The eleventh failure finds the budget spent, so it makes no further reload due.
    load.loadFailed();
    EXPECT_TRUE(load.unreachable());
    EXPECT_FALSE(load.takeReload());
    EXPECT_EQ(published.count(), 1);
    // More failures change nothing and publish nothing.
    load.loadFailed();
    EXPECT_EQ(published.count(), 1);
}

TEST(WebAppLoadState, SuccessRestoresTheBudget)
{
    WebAppLoadState load;
    for (int i = 0; i < 4; ++i)
        load.loadFailed();
    // After four failures six attempts are left and a reload is due. Success restores all ten and
    // drops that reload, which would otherwise reload a working page.
    load.loadSucceeded();
    EXPECT_EQ(load.attemptsLeft(), WebAppLoadState::kRetryBudget);
    EXPECT_FALSE(load.needsReload());

    // The <= makes this one failure more than the budget, eleven in all, which is what it takes to
    // become unreachable.
    for (int i = 0; i <= WebAppLoadState::kRetryBudget; ++i)
        load.loadFailed();
    ASSERT_TRUE(load.unreachable());
    // Created only now, so it counts the change back and not the earlier one to unreachable.
    QSignalSpy published(&load, &WebAppLoadState::unreachableChanged);
    load.loadSucceeded();
    EXPECT_FALSE(load.unreachable());
    EXPECT_EQ(published.count(), 1);
}

TEST(WebAppLoadState, TryAgainPublishesWithTheReloadAlreadyDue)
{
    WebAppLoadState load;
    for (int i = 0; i <= WebAppLoadState::kRetryBudget; ++i)
        load.loadFailed();
    ASSERT_TRUE(load.unreachable());
    // Whoever observes the change runs the update pass, so the reload must
    // be due by then.
    bool dueWhenPublished = false;
    // The lambda runs inside the emission, so it records the state an observer finds at that
    // moment, not the one after tryAgain() returns.
    QObject::connect(&load, &WebAppLoadState::unreachableChanged, &load,
                     [&] { dueWhenPublished = load.needsReload() && load.attemptsLeft() == 10; });
    load.tryAgain();
    EXPECT_TRUE(dueWhenPublished);
    EXPECT_FALSE(load.unreachable());
}

TEST(WebAppLoadState, RestartAndGiveUp)
{
    WebAppLoadState load;
    // Giving up needs no failed loads first: the page is unreachable at once, with no reload due.
    load.giveUp();
    EXPECT_TRUE(load.unreachable());
    EXPECT_FALSE(load.needsReload());
    load.loadFailed();
    // Unlike tryAgain(), a restart clears the unreachable state without making a reload due.
    load.restart();
    EXPECT_FALSE(load.unreachable());
    EXPECT_FALSE(load.needsReload());
    EXPECT_EQ(load.attemptsLeft(), WebAppLoadState::kRetryBudget);
}
