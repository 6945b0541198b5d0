// The Linux self-update facility: reading the feed, comparing versions and
// what it tells the user, over a scripted HTTP client.

#include "fake_clock.h"
#include "service_fakes.h"
#include "test_support.h"
#include "update_fakes.h"
#include "updates/appcast.h"
#include "updates/feed_updater.h"

#include <QFile>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;
using Outcome = updates::UpdateCheckResult::Outcome;

// Wraps items in a whole document. Its rss and channel elements count as nesting levels 1 and 2,
// so an item sits at level 3.
QByteArray feedWith(const QByteArray& items)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:vandril="https://vandril.app/xml/appcast">
<channel><title>Vandril</title>)" + items + "</channel></rss>";
}

// The arguments go in without escaping, so they must already be valid XML text. The version is the
// build that gets compared, the short version the one shown to people.
QByteArray item(const QByteArray& version, const QByteArray& shortVersion, const QByteArray& link)
{
    return "<item><title>Vandril " + shortVersion + "</title><link>" + link + "</link><vandril:version>" + version
        + "</vandril:version><vandril:shortVersionString>" + shortVersion
        + "</vandril:shortVersionString></item>";
}

// Answers whatever address a test puts into `feed`, and counts relaunch notices so that a test can
// show there were none.
class StaticDelegate final : public updates::UpdaterDelegate {
public:
    [[nodiscard]] QString feedURLString() const override { return feed; }
    void updaterWillRelaunchApplication() override { ++relaunches; }
    QString feed = QStringLiteral("https://feed.example.test/app/v1/appcast-intel.xml");
    int relaunches = 0;
};

TEST(Appcast, VersionsCompareByNumericParts)
{
    struct Case {
        const char* left;
        const char* right;
        // Exactly -1, 0 or 1, because it is tested for equality and then negated, not just checked
        // for its sign.
        int order;
    };
    // Parts compare as numbers, so 1.10 is above 1.9, and a missing part counts as 0, so 1.0
    // equals 1. Text and empty parts rank below a number: 1.x is below 1, and 1..2 is below 1.0.2.
    // 18446744073709551615 still counts as a number, but one more no longer fits 64 bits and ranks
    // below 1. Spaces around a part do not matter.
    const Case cases[] = {
        {"42", "42", 0},      {"43", "42", 1},          {"9", "10", -1},      {"1.10", "1.9", 1},
        {"1.0", "1", 0},      {"1.0.1", "1.0", 1},      {"1.0", "1.0-beta1", 1}, {"2.0-beta2", "2.0-beta1", 1},
        {" 42 ", "42", 0},
        // The edges of reading parts: empty ones, a trailing dot, text
        // against the 0 of a missing part, numbers at the end of 64 bits.
        {"", "", 0},          {"", "0", -1},            {"1.", "1", -1},      {"1..2", "1.0.2", -1},
        {"1.0.0.0", "1", 0},  {"01.002", "1.2", 0},     {"1.x", "1", -1},     {"1.a", "1.b", -1},
        {"18446744073709551615", "18446744073709551614", 1}, {"18446744073709551616", "1", -1},
        {"1. 2", "1.2", 0},   {"1.2 .3", "1.2.3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        EXPECT_EQ(updates::compareVersions(QString::fromUtf8(c.left), QString::fromUtf8(c.right)), c.order);
        // Swapping the sides must negate the result, which catches a rule for missing or text
        // parts that is applied to one side only.
        EXPECT_EQ(updates::compareVersions(QString::fromUtf8(c.right), QString::fromUtf8(c.left)), -c.order);
    }
}

// Besides the highest version, the rows pin down where each field may come from: a child element,
// an attribute of the enclosure or, for a missing short version, the build itself.
TEST(Appcast, NewestItemIsTheHighestVersionWithASafeLink)
{
    struct Case {
        const char* name;
        QByteArray xml;
        std::optional<QString> version; // nullopt: an error
        QString shortVersion;
        // Empty when the item has no link or when its link is dropped. The item still counts as a
        // release either way.
        QString link;
    };
    // The first row lists builds 41, 57 and 50 in that order, so taking the first item or the last
    // one would both fail. The javascript and file rows still expect build 9, only without its
    // link.
    const Case cases[] = {
        {"highest wins, not the first",
         feedWith(item("41", "1.1.0", "https://example.test/41") + item("57", "1.3.0", "https://example.test/57")
                  + item("50", "1.2.0", "https://example.test/50")),
         QStringLiteral("57"), QStringLiteral("1.3.0"), QStringLiteral("https://example.test/57")},
        {"versions on the enclosure, link from its url",
         feedWith(R"(<item><title>x</title><enclosure url="https://example.test/v.tar.gz" vandril:version="7" vandril:shortVersionString="0.7"/></item>)"),
         QStringLiteral("7"), QStringLiteral("0.7"), QStringLiteral("https://example.test/v.tar.gz")},
        {"no short version shows the build", feedWith("<item><version>8</version></item>"), QStringLiteral("8"),
         QStringLiteral("8"), QString()},
        {"items without a version skipped",
         feedWith("<item><title>news</title></item>" + item("3", "0.3", "https://example.test/3")),
         QStringLiteral("3"), QStringLiteral("0.3"), QStringLiteral("https://example.test/3")},
        {"script link dropped", feedWith(item("9", "0.9", "javascript:alert(1)")), QStringLiteral("9"),
         QStringLiteral("0.9"), QString()},
        {"file link dropped", feedWith(item("9", "0.9", "file:///etc/passwd")), QStringLiteral("9"),
         QStringLiteral("0.9"), QString()},
        {"no release listed", feedWith("<item><title>news</title></item>"), std::nullopt, {}, {}},
        {"not XML", "<html><body>maintenance", std::nullopt, {}, {}},
        {"empty", "", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto newest = updates::newestAppcastItem(c.xml);
        // This has to stop the test on a mismatch: with a good result where an error was expected,
        // the lines below would dereference an empty c.version.
        ASSERT_EQ(newest.ok(), c.version.has_value());
        if (!newest.ok())
            continue;
        EXPECT_EQ(newest.value().version, *c.version);
        EXPECT_EQ(newest.value().shortVersion, c.shortVersion);
        // An empty QUrl turns into an empty string, so rows without a link compare with QString().
        EXPECT_EQ(newest.value().link.toString(), c.link);
    }
}

// A feed that once crashed the reader, kept with the fuzzers.
QByteArray nestedTitleFeed()
{
    // The macro must expand to a string literal, because it is joined with the path at compile
    // time. A file that cannot be opened is recorded as a failure here, and the caller gets an
    // empty feed.
    QFile file(QStringLiteral(VANDRIL_FUZZ_DIR "/appcast_regressions/appcast-stack-overflow-nested-title.xml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(Appcast, HostileFeedsFailTheCheckWithoutCrashing)
{
    struct Case {
        const char* name;
        QByteArray xml;
        // A piece of the expected message. It names the limit that was hit, so a feed turned down
        // for some other reason does not pass.
        QString reason;
    };
    // The second row closes its x elements properly, so depth is its only fault: rss, channel,
    // item and 30 x elements make 33 levels against a limit of 32. In the third, one item takes
    // 166 bytes, so 10,000 of them come to about 1.66 million bytes, past the limit of 1,048,576.
    const Case cases[] = {
        {"a title nested 30,000 levels deep", nestedTitleFeed(), QStringLiteral("nest deeper than 32 levels")},
        {"nested just past the limit", feedWith("<item>" + QByteArray("<x>").repeated(30) + QByteArray("</x>").repeated(30)
                                                 + "<version>1</version></item>"),
         QStringLiteral("nest deeper than 32 levels")},
        {"larger than a feed can be", feedWith(item("1", "1", "https://example.test/1").repeated(10000)),
         QStringLiteral("larger than 1048576 bytes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto newest = updates::newestAppcastItem(c.xml);
        ASSERT_FALSE(newest.ok());
        EXPECT_TRUE(newest.error().message.contains(c.reason)) << qPrintable(newest.error().message);
    }
}

TEST(Appcast, TextOfElementsInsideAFieldIsKept)
{
    // The 27 empty x elements reach level 30, which is still within the limit. Text of child
    // elements joins that of their field, so " 6<i>0</i> " becomes 60 once trimmed, and the CDATA
    // part keeps its angle brackets. The second item's version has 41 parts and starts with 99,
    // yet the first item must be the one answered.
    const auto newest = updates::newestAppcastItem(
        feedWith("<item>" + QByteArray("<x>").repeated(27) + QByteArray("</x>").repeated(27)
                 + "<title>Vandril <b>2.0</b> <![CDATA[<final>]]></title><version> 6<i>0</i> </version>"
                   "<link><a>https://example.test/60</a></link></item>"
                   "<item><version>" + QByteArray("99.").repeated(40) + "9</version></item>"));
    ASSERT_TRUE(newest.ok()) << qPrintable(newest.error().message);
    EXPECT_EQ(newest.value().title, QStringLiteral("Vandril 2.0 <final>"));
    EXPECT_EQ(newest.value().version, QStringLiteral("60"));
    EXPECT_EQ(newest.value().link.toString(), QStringLiteral("https://example.test/60"));
}

// Holds the fakes the updater is given pointers to. Each test keeps its updater in a local
// variable, so the updater is gone before these members are.
class FeedUpdaterTest : public ::testing::Test {
protected:
    // The installed build is 42, shown as 1.2.0. A feed with build 43 is therefore news, and one
    // with build 42 is not.
    std::unique_ptr<updates::FeedUpdater> makeUpdater(std::chrono::milliseconds interval = 24h)
    {
        updates::FeedUpdaterSettings settings;
        settings.currentVersion = QStringLiteral("42");
        settings.currentShortVersion = QStringLiteral("1.2.0");
        settings.checkInterval = interval;
        return std::make_unique<updates::FeedUpdater>(delegate, &http, &clock, &presenter, settings);
    }

    void answer(int status, const QByteArray& body)
    {
        // The lambda holds its own copies of the status and body, so it can answer any number of
        // requests until answer() is called again.
        http.responder = [status, body](const QUrl&) { return platform::HttpResponse{status, body}; };
    }

    FakeClock clock;
    StaticDelegate delegate;
    FakeHttpClient http;
    RecordingPresenter presenter;
};

TEST_F(FeedUpdaterTest, UserCheckAlwaysTellsTheOutcome)
{
    struct Case {
        const char* name;
        QString feed;
        std::optional<platform::HttpResponse> response;
        Outcome outcome;
        // Whether a request is expected at all, which tells an address that was refused from a
        // request that failed.
        bool requested;
    };
    const QByteArray newer = feedWith(item("43", "1.3.0", "https://example.test/43"));
    const QByteArray same = feedWith(item("42", "1.2.0", "https://example.test/42"));
    const QString https = QStringLiteral("https://feed.example.test/app/v1/appcast-intel.xml");
    // The plain http row has a newer build ready to be served, so its Failed outcome can only come
    // from refusing the address.
    const Case cases[] = {
        {"newer build", https, platform::HttpResponse{200, newer}, Outcome::UpdateAvailable, true},
        {"same build", https, platform::HttpResponse{200, same}, Outcome::UpToDate, true},
        {"not found", https, platform::HttpResponse{404, "missing"}, Outcome::Failed, true},
        {"unreachable", https, std::nullopt, Outcome::Failed, true},
        {"not a feed", https, platform::HttpResponse{200, "<html>"}, Outcome::Failed, true},
        {"a feed nested too deep", https, platform::HttpResponse{200, nestedTitleFeed()}, Outcome::Failed, true},
        {"plain http never fetched", QStringLiteral("http://feed.example.test/app/v1/appcast-intel.xml"),
         platform::HttpResponse{200, newer}, Outcome::Failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.feed = c.feed;
        // The fakes are shared by all rows. Without clearing them, the wait for one shown result
        // would be met by the row before.
        http.requests.clear();
        presenter.shown.clear();
        http.responder = [response = c.response](const QUrl&) { return response; };
        auto updater = makeUpdater();
        updater->checkForUpdates();
        // Must stop the test on a time-out, since constFirst() below needs an entry.
        ASSERT_TRUE(waitUntil([&] { return presenter.shown.size() == 1; }));
        const auto& shown = presenter.shown.constFirst();
        EXPECT_EQ(shown.outcome, c.outcome);
        EXPECT_TRUE(shown.userInitiated);
        // The result carries the short version for people to read, not the build 42 that was
        // compared.
        EXPECT_EQ(shown.currentVersion, QStringLiteral("1.2.0"));
        EXPECT_EQ(http.requests.size(), c.requested ? 1 : 0);
        if (c.requested) {
            EXPECT_EQ(http.requests.constFirst(), QUrl(c.feed));
        }
        if (c.outcome == Outcome::UpdateAvailable) {
            EXPECT_EQ(shown.newest.shortVersion, QStringLiteral("1.3.0"));
            EXPECT_EQ(shown.newest.link, QUrl(QStringLiteral("https://example.test/43")));
        }
        if (c.outcome == Outcome::Failed) {
            EXPECT_FALSE(shown.problem.isEmpty());
        }
    }
    EXPECT_EQ(delegate.relaunches, 0) << "nothing is ever installed, so nothing relaunches";
}

// Counts requests along virtual time: 1 at switching on, 3 two hours later, 4 once the feed offers
// build 43, and 6 after two more hours. No more follow until the user asks.
TEST_F(FeedUpdaterTest, AutomaticChecksRunInTheBackgroundAndOnlyAnnounceNewReleasesOnce)
{
    answer(200, feedWith(item("42", "1.2.0", "https://example.test/42")));
    auto updater = makeUpdater(1h);
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    clock.advance(3h);
    EXPECT_TRUE(http.requests.isEmpty()) << "off until switched on";

    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(http.requests.size(), 1) << "switching on checks at once";
    clock.advance(2h);
    // A single advance covers two intervals of one hour, and each must bring its own check: 1 + 2
    // = 3.
    ASSERT_TRUE(waitUntil([&] { return http.requests.size() == 3; }));
    EXPECT_TRUE(presenter.shown.isEmpty()) << "no news is not announced";

    answer(200, feedWith(item("43", "1.3.0", "https://example.test/43")));
    clock.advance(1h);
    ASSERT_TRUE(waitUntil([&] { return presenter.shown.size() == 1; }));
    clock.advance(2h);
    // These two checks find build 43 again, 4 + 2 = 6 requests. Waiting for them shows that the
    // single announcement comes from remembering the release and not from a lack of checks.
    ASSERT_TRUE(waitUntil([&] { return http.requests.size() == 6; }));
    EXPECT_EQ(presenter.shown.size(), 1) << "the same release is announced once";
    EXPECT_FALSE(presenter.shown.constFirst().userInitiated);

    updater->setAutomaticallyChecksForUpdates(false);
    // At this interval a day would bring 24 checks if switching off did not stop them.
    clock.advance(24h);
    EXPECT_EQ(http.requests.size(), 6);

    // The user still hears about it when asking.
    updater->checkForUpdates();
    // A check by the user ignores what was already announced, so build 43 is shown a second time.
    ASSERT_TRUE(waitUntil([&] { return presenter.shown.size() == 2; }));
    EXPECT_EQ(presenter.shown.constLast().outcome, Outcome::UpdateAvailable);
}

TEST_F(FeedUpdaterTest, SwitchingOnAgainWithinTheIntervalDoesNotCheckAgain)
{
    answer(200, feedWith(item("42", "1.2.0", "https://example.test/42")));
    auto updater = makeUpdater(24h);
    updater->setAutomaticallyChecksForUpdates(true);
    // One hour short of the interval: the time of the last check has to survive switching off and
    // on.
    clock.advance(23h);
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(http.requests.size(), 1);
    // 23 + 1 hours reach the interval. Just one more request may come of it, even though the
    // switch is turned off and on right after.
    clock.advance(1h);
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(http.requests.size(), 2) << "a whole interval later it checks again";
    updater->setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
}

} // namespace
} // namespace vandril::test
