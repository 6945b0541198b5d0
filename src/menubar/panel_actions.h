#pragma once

#include <functional>

class QAction;

namespace vandril::menubar {

// The application's actions the panel shows as rows and switches. The
// panel follows each one's visibility, enabled state and tick, and a click
// triggers it; a null action has no row.
struct PanelActions {
    QAction* openAppWindow = nullptr;
    QAction* openWindowAtLaunch = nullptr; // checkable
    QAction* openInBrowser = nullptr;
    QAction* viewLogs = nullptr;
    QAction* startService = nullptr;
    QAction* stopService = nullptr;
    QAction* setUpService = nullptr;
    QAction* uninstallService = nullptr;
    QAction* startAtLogin = nullptr; // checkable
    QAction* checkForUpdates = nullptr;
    QAction* quit = nullptr;
    // A port typed in the panel, in range; returns at once. Empty: no field.
    std::function<void(int port)> changePort;
};

} // namespace vandril::menubar
