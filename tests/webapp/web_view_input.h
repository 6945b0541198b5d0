#pragma once

#include "webapp/web_app_view.h"

#include "test_support.h"

#include <QTest>
#include <QWebEngineView>

namespace vandril::test {

// Focuses the page's element `id` and presses Return on it, as a person
// would with the keyboard: the engine lets some things happen (mail links,
// popups, the leave-page prompt) only on a user's gesture.
inline void pressReturnOn(webapp::WebAppView& view, const char* id)
{
    bool focused = false;
    view.page().runJavaScript(
        QStringLiteral("document.getElementById('%1').focus(); document.activeElement.id").arg(QLatin1String(id)),
        [&](const QVariant& active) { focused = active.toString() == QLatin1String(id); });
    ASSERT_TRUE(waitUntil([&] { return focused; }));
    QTest::keyClick(view.webView().focusProxy(), Qt::Key_Return);
}

// Presses Return on `id` until `condition` holds, twice at most: a key press
// that reaches the engine before it has settled the focus is dropped, and a
// person would press again.
template <typename Condition>
[[nodiscard]] bool pressUntil(webapp::WebAppView& view, const char* id, Condition condition)
{
    pressReturnOn(view, id);
    if (waitUntil(condition, std::chrono::seconds(3)))
        return true;
    pressReturnOn(view, id);
    return waitUntil(condition, std::chrono::seconds(20));
}

// Waits for a script to come back from the page: whatever the page did
// before has reached the window by then, without waiting on the clock.
[[nodiscard]] inline bool pageRoundTrip(webapp::WebAppView& view)
{
    bool answered = false;
    view.page().runJavaScript(QStringLiteral("1"), [&answered](const QVariant&) { answered = true; });
    return waitUntil([&] { return answered; });
}

} // namespace vandril::test
