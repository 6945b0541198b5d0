/*
 * Checks the rules that decide whether a link stays in the web-app window, which server addresses
 * may be loaded, and what overlay covers the page. The rules are plain functions from values to a
 * value, so each test runs a table of inputs through one of them without a window or web engine.
 * Addresses are written as text and parsed by QUrl on the way in, so the parser's own normalising
 * is part of what is tested.
 */
#include "webapp/navigation_rules.h"

#include <gtest/gtest.h>

using namespace vandril::webapp;

TEST(NavigationRules, WhatStaysInTheWindow)
{
    struct Case {
        const char* target;
        const char* host;
        NavigationDecision expected;
    };
    constexpr auto allow = NavigationDecision::Allow;
    constexpr auto system = NavigationDecision::HandToSystem;
    const Case cases[] = {
        {"http://localhost:8080/settings", "http://localhost:8080", allow},
        {"http://localhost:8080/?q=1#top", "http://localhost:8080/", allow},
        // The scheme is not compared, nor its case.
        {"https://localhost:8080/", "http://localhost:8080", allow},
        {"HTTP://localhost:8080/a", "http://localhost:8080", allow},
        // Another name for the same machine is another origin.
        {"http://127.0.0.1:8080/", "http://localhost:8080", system},
        // An absent port never equals an explicit one, either way round.
        {"http://localhost/", "http://localhost:8080", system},
        {"http://localhost:8080/", "http://localhost", system},
        {"http://localhost:8081/", "http://localhost:8080", system},
        // The engine leaves out a scheme's own port; the window's address
        // may still spell it.
        {"http://localhost/", "http://localhost:80", allow},
        {"https://vandril.lan/", "https://vandril.lan:443/", allow},
        {"https://example.com/", "http://localhost:8080", system},
        {"mailto:support@example.com", "http://localhost:8080", system},
        {"MAILTO:support@example.com", "http://localhost:8080", system},
        {"tel:+4930123456", "http://localhost:8080", system},
        {"about:blank", "http://localhost:8080", allow},
        {"data:text/html,hi", "http://localhost:8080", allow},
        {"blob:http://localhost:8080/1234", "http://localhost:8080", allow},
        {"", "http://localhost:8080", allow},
        {"relative/path", "http://localhost:8080", allow},
    };
    for (const Case& c : cases) {
        // The same target occurs with different window addresses, so the trace needs both to
        // identify a row. The std::string is what makes joining them with + possible.
        SCOPED_TRACE(std::string(c.target) + " in " + c.host);
        EXPECT_EQ(decideNavigation(QUrl(QString::fromUtf8(c.target)), QUrl(QString::fromUtf8(c.host))), c.expected);
    }
}

TEST(NavigationRules, OnlyWebAddressesAreLoaded)
{
    const struct {
        const char* url;
        bool loadable;
    } cases[] = {
        {"http://localhost:8080", true},
        {"https://vandril.lan", true},
        {"HTTP://127.0.0.1:9000/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"about:blank", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isLoadableServerURL(QUrl(QString::fromUtf8(c.url))), c.loadable);
    }
}

TEST(NavigationRules, OverlayForServiceAndLoadState)
{
    const OverlayContent unreachable{QStringLiteral("antenna.radiowaves.left.and.right.slash"),
                                     QStringLiteral("Can't reach Vandril"), QStringLiteral("Try Again"), false,
                                     OverlayAction::TryAgain};
    const OverlayContent stopped{QStringLiteral("moon.zzz"), QStringLiteral("Vandril is stopped"),
                                 QStringLiteral("Start Service"), false, OverlayAction::StartService};
    // Differs from the stopped overlay in its heading and in the flag set to true; the button text
    // and action stay the same.
    const OverlayContent starting{QStringLiteral("moon.zzz"), QStringLiteral("Starting Vandril\u2026"),
                                  QStringLiteral("Start Service"), true, OverlayAction::StartService};
    // The eight rows are all combinations of the three flags. While the service runs, only the
    // unreachable flag matters; while it does not, only the working flag does. A stopped service
    // that is also unreachable therefore offers to start the service, not to try the page again.
    const struct {
        bool running, unreachableState, working;
        std::optional<OverlayContent> expected;
    } cases[] = {
        {true, false, false, std::nullopt},
        {true, false, true, std::nullopt},
        {true, true, false, unreachable},
        {true, true, true, unreachable},
        {false, false, false, stopped},
        {false, true, false, stopped},
        {false, false, true, starting},
        {false, true, true, starting},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the three flags are streamed into a message to tell which one
        // failed.
        SCOPED_TRACE(testing::Message() << "running " << c.running << " unreachable " << c.unreachableState
                                        << " working " << c.working);
        EXPECT_EQ(overlayFor(c.running, c.unreachableState, c.working), c.expected);
    }
}
