/*
 * Checks how a line that states no level gets one from the record before it. continuesRecord()
 * judges a single line by its text alone. RecordLevels remembers the current record between calls,
 * so levelOf() has to be given the lines in log order. The tests take the judgement first, then
 * whole sequences, then startOver(), which forgets the record.
 */
#include "logs/record_continuation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vandril::logs;

TEST(RecordContinuation, ALineGoesOnUnlessItStartsWithATimeOrADate)
{
    struct Case {
        const char* line;
        bool continues;
    };
    // Leading digits alone do not start a record, as "404 for" shows, and neither does a time
    // further along, as in "after 10:00 minutes". A month name at the start with a time later in
    // the line does.
    const Case cases[] = {
        {"    at Server.listen (/srv/vandril/lib/net.js:1953:7)", true},
        {"\tat handler (routes.js:12:7)", true},
        {"use --modern instead", true},
        {"}", true},
        {"404 for /favicon.ico", true},
        {"Caused by: timeout after 10:00 minutes", true},
        // An indented line goes on, whatever it starts with.
        {"  12:00:01 retried", true},
        {"17 Dec 02:13:07 - a plain line", false},
        {"12:00:02 started", false},
        {"2024-05-01T12:00:00Z started", false},
        {"2024/05/01 ready", false},
        {"[2024-05-01 12:00:00] ready", false},
        {"[12:34:56.789] INFO ready", false},
        {"(12:34:56) ready", false},
        {"Dec 17 02:13:06 host vandril[42]: ready", false},
        {"Monday 17 December 02:13:06 ready", false},
        {"December is when 12:00 comes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(continuesRecord(QByteArrayView(c.line)), c.continues);
    }
}

TEST(RecordContinuation, APlainLineWithoutALevelTakesTheLevelOfTheRecordItContinues)
{
    using enum LogLevel;
    struct Line {
        LineKind kind;
        LogLevel own;
        const char* text;
        // What levelOf() must return, where own is the level passed in.
        LogLevel shown;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
    };
    // In "a time ends it" the last line stays unknown: it continues the line at 12:00:01, which
    // has no level to hand on, and no longer the warning.
    const Case cases[] = {
        {"a warning goes on",
         {{LineKind::plain, warn, "[warn] slow", warn},
          {LineKind::plain, unknown, "  detail", warn},
          {LineKind::plain, unknown, "more detail", warn}}},
        {"a line of its own level ends it",
         {{LineKind::plain, error, "Error: boom", error},
          {LineKind::plain, info, "[info] fine", info},
          {LineKind::plain, unknown, "  detail", info}}},
        {"a time ends it",
         {{LineKind::plain, warn, "[warn] slow", warn},
          {LineKind::plain, unknown, "12:00:01 next", unknown},
          {LineKind::plain, unknown, "  detail", unknown}}},
        {"a JSON record is whole",
         {{LineKind::structured, error, "{}", error}, {LineKind::plain, unknown, "  detail", unknown}}},
        {"a notice ends it",
         {{LineKind::plain, warn, "[warn] slow", warn},
          {LineKind::notice, unknown, "Log rotated or cleared.", unknown},
          {LineKind::plain, unknown, "  detail", unknown}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so no record carries over from the one before.
        RecordLevels levels;
        for (const Line& line : c.lines)
            EXPECT_EQ(levels.levelOf(line.kind, line.own, QByteArrayView(line.text)), line.shown) << line.text;
    }
}

TEST(RecordContinuation, StartingOverEndsTheRecord)
{
    RecordLevels levels;
    EXPECT_EQ(levels.levelOf(LineKind::plain, LogLevel::warn, "[warn] slow"), LogLevel::warn);
    levels.startOver();
    // The same text takes the warning's level in the table above; here nothing is left to
    // continue.
    EXPECT_EQ(levels.levelOf(LineKind::plain, LogLevel::unknown, "  detail"), LogLevel::unknown);
}
