#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>

namespace vandril::firstrun {

struct FirstRunViewActions {
    // Opens the server's address in the default browser.
    std::function<void()> openInBrowser;
    // Opens the log window; the "View Logs" button is hidden without it.
    std::function<void()> viewLogs;
    // Closes the sheet.
    std::function<void()> dismiss;
};

// What the sheet says: the health wait decides the first form, the
// service's state every later one.
enum class SheetForm {
    Running,  // "Vandril is running" and the address
    NotReady, // "Vandril didn't respond in time"
    Stopped,  // the server went away while the sheet was up
    Starting, // and is being started again
};

// The form after the service's state went from `wasRunning` to `running`
// (`working`: an operation is under way). The sheet changes only when the
// state does, so that a state a moment behind the health wait does not undo
// what the wait found.
[[nodiscard]] SheetForm sheetFormAfter(SheetForm shown, bool wasRunning, bool running, bool working);

// The sheet's content: "Vandril is running" with the address when the server
// answered, "Vandril didn't respond in time" with the way to the logs when
// it did not; afterwards it follows the service.
class FirstRunView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;

    // `trayShown`: the icon is in the tray, not the panel in its window.
    FirstRunView(const QString& serverAddress, bool serverReady, const QIcon& menuBarIcon, bool trayShown,
                 FirstRunViewActions actions, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(FirstRunView)

    // The service's state as the tray process last sent it; the first call
    // only says where the state starts.
    void showService(bool running, bool working);
    [[nodiscard]] SheetForm form() const { return m_form; }

private:
    void build(SheetForm form);
    void buildReady(QWidget* content);
    void buildNotReady(QWidget* content, SheetForm form);

    QString m_serverAddress;
    QIcon m_menuBarIcon;
    bool m_trayShown;
    FirstRunViewActions m_actions;
    SheetForm m_form;
    QWidget* m_content = nullptr;
    std::optional<bool> m_wasRunning;
};

// Where the user finds Vandril again: the icon in the menu bar (macOS) or
// system tray, or, on a desktop without a tray, the panel's window.
[[nodiscard]] QString findAgainText(bool trayShown);

// The sheet's height: the content's own when it has one worth the name.
[[nodiscard]] int sheetHeight(int fittingHeight);

} // namespace vandril::firstrun
