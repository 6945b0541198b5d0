#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

namespace vandril::firstrun {

struct FirstRunViewActions {
    // Opens the server's address in the default browser.
    std::function<void()> openInBrowser;
    // Opens the log window; the "View Logs" button is hidden without it.
    std::function<void()> viewLogs;
    // Closes the sheet.
    std::function<void()> dismiss;
};

// The sheet's content: "Vandril is running" with the address when the server
// answered, "Vandril didn't respond in time" with the way to the logs when
// it did not.
class FirstRunView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;

    // `trayShown`: the icon is in the tray, not the panel in its window.
    FirstRunView(const QString& serverAddress, bool serverReady, const QIcon& menuBarIcon,
                 bool trayShown, FirstRunViewActions actions, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(FirstRunView)

private:
    void buildReady(const QString& serverAddress, const QIcon& menuBarIcon, bool trayShown);
    void buildNotReady();

    FirstRunViewActions m_actions;
};

// Where the user finds Vandril again: the icon in the menu bar (macOS) or
// system tray, or, on a desktop without a tray, the panel's window.
[[nodiscard]] QString findAgainText(bool trayShown);

// The sheet's height: the content's own when it has one worth the name.
[[nodiscard]] int sheetHeight(int fittingHeight);

} // namespace vandril::firstrun
