/*
 * Checks two settings that hold for the whole process: the desktop file name and icon its windows
 * take from the application, and the environment variable that governs whether web pages are
 * exposed to assistive technology.
 */
#include "platform/web_engine.h"
#include "webwindow/window_identity.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace vandril::test {
namespace {

// The desktop maps every window of the process to the app's entry and shows
// the app's icon on each.
TEST(WindowIdentity, EveryWindowBelongsToTheApp)
{
    webwindow::applyAppIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.vandril.app"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().pixmap(48, 48).isNull());
    QWidget window;
    QDialog sheet(&window);
    // Equal cache keys mean the widget has no icon of its own and falls back to the application's;
    // the sheet gets there by way of its parent.
    EXPECT_EQ(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(sheet.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

// A restore point for one variable of the environment.
class SavedVariable {
public:
    explicit SavedVariable(const char* name)
        : m_name(name)
        , m_set(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    ~SavedVariable()
    {
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    Q_DISABLE_COPY_MOVE(SavedVariable)

private:
    // The pointer is kept, not the text, so the name has to outlive this object, as a string
    // literal does.
    const char* m_name;
    // Kept apart from the value because qgetenv returns an empty array both for an unset variable
    // and for an empty one.
    bool m_set;
    QByteArray m_value;
};

TEST(WindowIdentity, PagesAreOpenToScreenReadersUnlessTheUserSaidOtherwise)
{
    const char* variable = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    SavedVariable saved(variable);
    const struct {
        std::optional<QByteArray> before;
        QByteArray after;
    } cases[] = {
        {std::nullopt, "1"},
        {QByteArray("0"), "0"},
        {QByteArray("1"), "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.value_or("(unset)").toStdString());
        if (c.before)
            qputenv(variable, *c.before);
        else
            qunsetenv(variable);
        platform::exposePagesToAssistiveTechnology();
        EXPECT_EQ(qgetenv(variable), c.after);
    }
}

} // namespace
} // namespace vandril::test
