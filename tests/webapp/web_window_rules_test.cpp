/*
 * Pins down the plain functions behind the web window: download names, log texts, pop-ups, titles,
 * zoom, keys and the page's questions. They take values and return values, so no window, engine or
 * event loop is needed. Apart from the zoom keys, the tests walk a table of inputs and expected
 * results, and SCOPED_TRACE tells which row failed. A new case for a rule is usually a new row.
 */
#include "webapp/web_window_rules.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vandril::webapp {
namespace {

// The server's own address, against which decidePopup() judges a target.
const QUrl kHost(QStringLiteral("http://127.0.0.1:8080/"));

TEST(WebWindowRules, DownloadNamesAreFileNamesInTheFolder)
{
    // Only the last path part survives, with either kind of slash as a separator, and leading dots
    // go too: "../../.bashrc" becomes "bashrc" and not a hidden file. If nothing is left, the name
    // is "download". Control characters are dropped, not replaced by spaces.
    const struct {
        const char* suggested;
        const char* expected;
    } cases[] = {
        {"flows.json", "flows.json"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\evil.bat", "evil.bat"},
        {"...", "download"},
        {"", "download"},
        {"  spaced name.txt  ", "spaced name.txt"},
        {"tab\tand\nnewline.txt", "tabandnewline.txt"},
        {"Gr\u00fc\u00dfe.csv", "Gr\u00fc\u00dfe.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        EXPECT_EQ(safeDownloadName(QString::fromUtf8(c.suggested)), QString::fromUtf8(c.expected));
    }
    // The limit is checked in UTF-8 bytes, not characters, because file systems commonly limit
    // names that way.
    EXPECT_LE(safeDownloadName(QString(400, QLatin1Char('a'))).toUtf8().size(), 240);
}

TEST(WebWindowRules, ATakenNameGetsTheNextNumber)
{
    // A free name comes back unchanged. The number goes before the whole ending, so
    // "backup.tar.gz" becomes "backup (1).tar.gz", and it counts up until a name is free: with
    // "flows.json" and "flows (1).json" taken, the result is "flows (2).json".
    const struct {
        const char* name;
        QSet<QString> taken;
        const char* expected;
    } cases[] = {
        {"flows.json", {}, "flows.json"},
        {"flows.json", {QStringLiteral("flows.json")}, "flows (1).json"},
        {"flows.json", {QStringLiteral("flows.json"), QStringLiteral("flows (1).json")}, "flows (2).json"},
        {"backup.tar.gz", {QStringLiteral("backup.tar.gz")}, "backup (1).tar.gz"},
        {"README", {QStringLiteral("README")}, "README (1)"},
        {"bashrc", {QStringLiteral("bashrc")}, "bashrc (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller supplies the test for a taken name, so a set can stand in for a folder on
        // disk.
        EXPECT_EQ(freeDownloadName(QString::fromUtf8(c.name), [&](const QString& n) { return c.taken.contains(n); }),
                  QString::fromUtf8(c.expected));
    }
}

TEST(WebWindowRules, LogsNameOnlySchemeAndHost)
{
    // Paths, queries, user names and data: contents can hold private things, so none of them may
    // reach a log; the port is dropped as well. A blob: address keeps the scheme and host of the
    // page that made it, and "blob:null" has no host to keep.
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:8080/export?token=secret", "http://127.0.0.1"},
        {"https://user:pw@example.com/a/b", "https://example.com"},
        {"data:application/json;base64,eyJmbG93cyI6W119", "data:"},
        {"blob:http://127.0.0.1:8080/1b9d6bcd-bbfd-4b2d", "blob:http://127.0.0.1"},
        {"blob:null/1b9d", "blob:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(describeSource(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.expected));
    }
}

TEST(WebWindowRules, WhatAWindowThePageOpensBecomes)
{
    // The host decides, not the scheme: https on the server's host and port still gets an app
    // window, while localhost goes to the system. Empty and about:blank targets wait, because a
    // script often opens the window first and sets its address later. Addresses such as file: and
    // javascript: are dropped and not passed to the system.
    const struct {
        const char* target;
        PopupAction expected;
    } cases[] = {
        {"http://127.0.0.1:8080/editor", PopupAction::OpenAppWindow},
        {"https://127.0.0.1:8080/editor", PopupAction::OpenAppWindow},
        {"http://localhost:8080/editor", PopupAction::HandToSystem},
        {"https://example.com/help", PopupAction::HandToSystem},
        {"mailto:support@example.com", PopupAction::HandToSystem},
        {"", PopupAction::Wait},
        {"about:blank", PopupAction::Wait},
        {"about:blank#blocked", PopupAction::Wait},
        {"data:text/html,<h1>x</h1>", PopupAction::Discard},
        {"blob:http://127.0.0.1:8080/1b9d", PopupAction::Discard},
        {"file:///etc/passwd", PopupAction::Discard},
        {"javascript:alert(1)", PopupAction::Discard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(decidePopup(QUrl(QString::fromUtf8(c.target)), kHost), c.expected);
    }
}

TEST(WebWindowRules, TitleFollowsThePage)
{
    const QUrl page(QStringLiteral("http://127.0.0.1:8080/flows"));
    // Runs of white space shrink to one space. An untitled page is named by its address, with or
    // without the scheme, and such a title gives way to the app's name alone, which is also not
    // repeated when the page already uses it.
    const struct {
        const char* title;
        const char* expected;
    } cases[] = {
        {"Flows", "Flows \u2014 Vandril"},
        {"  Flows\n  editor ", "Flows editor \u2014 Vandril"},
        {"", "Vandril"},
        {"http://127.0.0.1:8080/flows", "Vandril"},
        {"127.0.0.1:8080/flows", "Vandril"},
        {"about:blank", "Vandril"},
        {"Vandril", "Vandril"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(windowTitleFor(QString::fromUtf8(c.title), page), QString::fromUtf8(c.expected));
    }
}

TEST(WebWindowRules, ZoomMovesByTheUsualSteps)
{
    // A zoom between two steps moves to the nearest step in the asked direction: 1.17 goes up to
    // 1.25 or down to 1.1. At 5.0 and 0.25 it stays put. 1.0999 counts as 1.1 and goes on to 1.25,
    // as a move to 1.1 would hardly be seen.
    const struct {
        double current;
        ZoomChange change;
        double expected;
    } cases[] = {
        {1.0, ZoomChange::In, 1.1},     {1.1, ZoomChange::In, 1.25},  {1.0, ZoomChange::Out, 0.9},
        {0.9, ZoomChange::Out, 0.8},    {1.17, ZoomChange::In, 1.25}, {1.17, ZoomChange::Out, 1.1},
        {5.0, ZoomChange::In, 5.0},     {0.25, ZoomChange::Out, 0.25}, {2.5, ZoomChange::Reset, 1.0},
        {1.0999, ZoomChange::In, 1.25}, {0.333, ZoomChange::Out, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << int(c.change));
        EXPECT_DOUBLE_EQ(zoomAfter(c.current, c.change), c.expected);
    }
}

TEST(WebWindowRules, ZoomIsKeptPerServer)
{
    EXPECT_EQ(zoomPreferenceKey(QUrl(QStringLiteral("http://127.0.0.1:8080/x"))),
              QStringLiteral("vandril.zoom.127.0.0.1:8080"));
    // Host names ignore case and a missing port becomes the scheme's default, so different
    // spellings of one server share one key.
    EXPECT_EQ(zoomPreferenceKey(QUrl(QStringLiteral("http://LocalHost/"))), QStringLiteral("vandril.zoom.localhost:80"));
    // Two ports on one host are two servers, each with a zoom of its own.
    EXPECT_NE(zoomPreferenceKey(QUrl(QStringLiteral("http://127.0.0.1:8080"))),
              zoomPreferenceKey(QUrl(QStringLiteral("http://127.0.0.1:8081"))));
}

TEST(WebWindowRules, WhichKeysAreTheWindows)
{
    using Cmd = std::optional<WindowCommand>;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // No value means the key is not the window's. Shift and the keypad are accepted with Ctrl and
    // plus, since many keyboards need Shift to type it, and Ctrl with the equals key zooms in too.
    // An added Alt makes Ctrl+F a different key.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        Cmd expected;
    } cases[] = {
        {Qt::Key_F5, Qt::NoModifier, WindowCommand::Reload},
        {Qt::Key_R, ctrl, WindowCommand::Reload},
        {Qt::Key_R, Qt::NoModifier, std::nullopt},
        {Qt::Key_F, ctrl, WindowCommand::Find},
        {Qt::Key_F, ctrl | Qt::AltModifier, std::nullopt},
        {Qt::Key_Plus, ctrl, WindowCommand::ZoomIn},
        {Qt::Key_Plus, ctrl | Qt::ShiftModifier, WindowCommand::ZoomIn},
        {Qt::Key_Plus, ctrl | Qt::KeypadModifier, WindowCommand::ZoomIn},
        {Qt::Key_Equal, ctrl, WindowCommand::ZoomIn},
        {Qt::Key_Minus, ctrl, WindowCommand::ZoomOut},
        {Qt::Key_Minus, ctrl | Qt::KeypadModifier, WindowCommand::ZoomOut},
        {Qt::Key_0, ctrl, WindowCommand::ZoomReset},
        {Qt::Key_0, Qt::NoModifier, std::nullopt},
        {Qt::Key_Plus, Qt::NoModifier, std::nullopt},
        {Qt::Key_S, ctrl, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << int(c.modifiers));
        EXPECT_EQ(commandForKey(c.key, c.modifiers), c.expected);
    }
}

TEST(WebWindowRules, ThePagesQuestionsAreNamedAfterThePageNotItsAddress)
{
    const QUrl page(QStringLiteral("http://127.0.0.1:1880/#flow/4f2a"));
    // The engine's own wording, by which isLeaveQuestion() tells this prompt from a question the
    // page asks.
    const QString engineLeave =
        QStringLiteral("Are you sure you want to leave this page? Changes that you made may not be saved.");
    EXPECT_TRUE(isLeaveQuestion(engineLeave));
    EXPECT_FALSE(isLeaveQuestion(QStringLiteral("Delete 3 nodes?")));
    // When leaving, the text is built from the page's title and the message is not used. Other
    // questions keep their message and take the window title as heading; their labels stay empty.
    const struct {
        bool leaving;
        const char* pageTitle;
        const char* message;
        PageQuestion expected;
    } cases[] = {
        {true,
         "Flow editor",
         "",
         {QStringLiteral("Leave page?"),
          QStringLiteral("Changes you made in \u201cFlow editor\u201d may not be saved."), QStringLiteral("Leave"),
          QStringLiteral("Stay")}},
        // No title of its own: the engine names the page by its address.
        {true,
         "127.0.0.1:1880/#flow/4f2a",
         "",
         {QStringLiteral("Leave page?"), QStringLiteral("Changes you made may not be saved."), QStringLiteral("Leave"),
          QStringLiteral("Stay")}},
        {false,
         "Flow editor",
         "Delete 3 nodes?",
         {QStringLiteral("Flow editor \u2014 Vandril"), QStringLiteral("Delete 3 nodes?"), {}, {}}},
        {false, "", "Delete 3 nodes?", {QStringLiteral("Vandril"), QStringLiteral("Delete 3 nodes?"), {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageTitle);
        const PageQuestion question =
            pageQuestion(c.leaving, QString::fromUtf8(c.pageTitle), page, QString::fromUtf8(c.message));
        EXPECT_EQ(question.title, c.expected.title);
        EXPECT_EQ(question.text, c.expected.text);
        EXPECT_EQ(question.acceptLabel, c.expected.acceptLabel);
        EXPECT_EQ(question.rejectLabel, c.expected.rejectLabel);
        // Holds for every row, also the one where the page's title is its address.
        EXPECT_FALSE(question.title.contains(QStringLiteral("127.0.0.1")));
    }
}

} // namespace
} // namespace vandril::webapp
