// The pure rules of the update controller: feed URL, feed host setting,
// endpoint URL and how a reply is read.

#include "test_support.h"
#include "updates/update_controller.h"

namespace vandril::test {
namespace {

using updates::TriggerReply;

// The channel must match "beta" exactly: "Beta" and "beta " with a trailing space get the same
// file as "stable", as do an empty and an unknown name.
TEST(UpdateRules, FeedURLFollowsOnlyTheExactBetaChannel)
{
    struct Case {
        const char* channel;
        const char* file;
    };
    const Case cases[] = {
        {"beta", "appcast-beta-intel.xml"}, {"stable", "appcast-intel.xml"}, {"Beta", "appcast-intel.xml"},
        {"", "appcast-intel.xml"},          {"beta ", "appcast-intel.xml"}, {"nightly", "appcast-intel.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(updates::feedURLString(QStringLiteral("feed.example.test"), QString::fromUtf8(c.channel)),
                  QLatin1String("https://feed.example.test/app/v1/") + QLatin1String(c.file));
    }
}

TEST(UpdateRules, FeedHostSettingAcceptsOnlyAHostAndPort)
{
    struct Case {
        const char* text;
        std::optional<QString> host;
    };
    // An accepted host comes back in lower case with its port kept: "Feed.Example.test:8443" gives
    // "feed.example.test:8443". Text with a path, query, fragment, user name, scheme or space is
    // refused whole, not trimmed down to its host part. Port 99999 is refused because ports end at
    // 65535.
    const Case cases[] = {
        {"updates.vandril.app", QStringLiteral("updates.vandril.app")},
        {"Feed.Example.test:8443", QStringLiteral("feed.example.test:8443")},
        {"127.0.0.1", QStringLiteral("127.0.0.1")},
        {"", std::nullopt},
        {" feed.example.test", std::nullopt},
        {"feed.example.test/evil", std::nullopt},
        {"feed.example.test?x=1", std::nullopt},
        {"feed.example.test#x", std::nullopt},
        {"user@feed.example.test", std::nullopt},
        {"http://feed.example.test", std::nullopt},
        {"feed example", std::nullopt},
        {"feed.example.test:99999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing optionals keeps a refused setting apart from an accepted but empty string.
        EXPECT_EQ(updates::validFeedHost(QString::fromUtf8(c.text)), c.host);
    }
}

TEST(UpdateRules, TriggerURLAppendsTheEndpointPath)
{
    struct Case {
        const char* server;
        const char* expected;
    };
    const Case cases[] = {
        {"http://localhost:8080", "http://localhost:8080/api/v1/meta/update"},
        {"http://localhost:8080/", "http://localhost:8080/api/v1/meta/update"},
        {"https://vandril.example.test/base", "https://vandril.example.test/base/api/v1/meta/update"},
        {"https://vandril.example.test/base/", "https://vandril.example.test/base/api/v1/meta/update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(updates::triggerURL(QUrl(QString::fromUtf8(c.server))), QUrl(QString::fromUtf8(c.expected)));
    }
}

TEST(UpdateRules, ReplyIsReadFromTheDataWrapperOrTheTopLevel)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QString> channel;
        bool automatic;
        bool apply;
    };
    // An object under "data" is the only place read, even when it is empty: the "empty wrapper"
    // case ignores the channel beside it. When "data" is a string, the top level is read instead.
    // Values of the wrong type are not converted, so "true" as text and the number 1 both count as
    // false, and a channel of 7 counts as absent.
    const Case cases[] = {
        {"wrapped", R"({"data":{"autoUpdateEnabled":true,"channel":"beta","applyRequested":true}})",
         QStringLiteral("beta"), true, true},
        {"empty wrapper", R"({"data":{},"autoUpdateEnabled":true,"channel":"beta"})", std::nullopt, false, false},
        {"top level", R"({"autoUpdateEnabled":true})", std::nullopt, true, false},
        {"string data reads the top level", R"({"data":"later","channel":"beta","applyRequested":true})",
         QStringLiteral("beta"), false, true},
        {"channel stored unvalidated", R"({"channel":"Nightly build"})", QStringLiteral("Nightly build"), false,
         false},
        {"wrong types", R"({"autoUpdateEnabled":"true","channel":7,"applyRequested":1})", std::nullopt, false, false},
        {"not JSON", "<html>", std::nullopt, false, false},
        {"array", "[true]", std::nullopt, false, false},
        {"empty body", "", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no separate error result. A body that is no JSON object reads the same as an
        // empty object: no channel and both flags false.
        const TriggerReply reply = updates::readTriggerReply(c.body);
        EXPECT_EQ(reply.channel, c.channel);
        EXPECT_EQ(reply.autoUpdateEnabled, c.automatic);
        EXPECT_EQ(reply.applyRequested, c.apply);
    }
}

} // namespace
} // namespace vandril::test
