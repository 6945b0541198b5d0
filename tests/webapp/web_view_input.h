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

} // namespace vandril::test
