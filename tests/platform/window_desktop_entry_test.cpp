// The desktop entry named on the app's windows as their native windows are
// made, through a writer that records instead of an X connection.

#include "platform/window_desktop_entry.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace vandril::test {
namespace {

struct Written {
    WId window;
    QByteArray name;
    QByteArray value;
    bool operator==(const Written&) const = default;
};

// Installed on the application for the test's length, recording each write.
class RecordedEntry {
public:
    RecordedEntry()
        : m_entry("com.vandril.app", [this](WId window, const QByteArray& name, const QByteArray& value) {
            written.push_back({window, name, value});
        })
    {
        qApp->installEventFilter(&m_entry);
    }
    ~RecordedEntry() { qApp->removeEventFilter(&m_entry); }
    Q_DISABLE_COPY_MOVE(RecordedEntry)

    std::vector<Written> written;

    // What one window named, once each, in order.
    static std::vector<Written> namedOn(WId window)
    {
        return {{window, "_KDE_NET_WM_DESKTOP_FILE", "com.vandril.app"},
                {window, "_GTK_APPLICATION_ID", "com.vandril.app"}};
    }

private:
    platform::WindowDesktopEntry m_entry;
};

TEST(WindowDesktopEntry, TheWindowManagersWindowsNameTheEntryPopupsDoNot)
{
    const std::pair<Qt::WindowType, bool> cases[] = {
        {Qt::Window, true},   {Qt::Dialog, true},       {Qt::Sheet, true},          {Qt::Drawer, true},
        {Qt::Tool, true},     {Qt::SplashScreen, true}, {Qt::Popup, false},         {Qt::ToolTip, false},
        {Qt::Desktop, false}, {Qt::SubWindow, false},   {Qt::ForeignWindow, false}, {Qt::Widget, false},
    };
    for (const auto& [type, named] : cases) {
        SCOPED_TRACE(static_cast<int>(type));
        EXPECT_EQ(platform::namesDesktopEntry(type), named);
    }
}

TEST(WindowDesktopEntry, EachWindowNamesItOnceAsItsNativeWindowIsMade)
{
    RecordedEntry entry;
    QWidget window;
    QDialog sheet(&window);
    EXPECT_TRUE(entry.written.empty());

    window.show();
    sheet.show();
    std::vector<Written> expected = RecordedEntry::namedOn(window.winId());
    for (const Written& item : RecordedEntry::namedOn(sheet.winId()))
        expected.push_back(item);
    EXPECT_EQ(entry.written, expected);

    // Shown again, the same native window: nothing more to say.
    window.hide();
    sheet.hide();
    window.show();
    sheet.show();
    EXPECT_EQ(entry.written, expected);
}

TEST(WindowDesktopEntry, APanelOfTheTrayNamesItAMenuAndAChildWindowDoNot)
{
    RecordedEntry entry;
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.show();
    EXPECT_EQ(entry.written, RecordedEntry::namedOn(panel.winId()));

    QWindow parent;
    parent.create();
    entry.written.clear();
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"));
    menu.winId();
    QWindow child(&parent);
    child.create();
    EXPECT_TRUE(entry.written.empty());
}

} // namespace
} // namespace vandril::test
