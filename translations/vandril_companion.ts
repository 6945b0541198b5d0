<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" sourcelanguage="en">
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>Vandril</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogViewerContent</name>
    <message>
        <source>Archive Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZIP archives (*.zip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Logs?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Empties the Vandril log files. This can&apos;t be undone and may remove detail that&apos;s useful for troubleshooting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril is quitting.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelRules</name>
    <message>
        <source>Stopped (masked)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service is masked in the service manager: it does not start until it is unmasked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service&apos;s definition is overridden by %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Working...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service manager does not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not responding on port %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Running on port %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>v%1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QWebEnginePage</name>
    <message>
        <source>Are you sure you want to leave this page? Changes that you made may not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RemovalAlert</name>
    <message>
        <source>This stops the Vandril server and removes its background service: it no longer starts when you log in. Your data will not be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Service?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServiceActions</name>
    <message>
        <source>Open in Web Browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Up Service…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uninstall Service…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServiceCommand</name>
    <message>
        <source>The Vandril service runs but the server does not answer on port %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusIcon</name>
    <message>
        <source>Vandril — %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StopNotice</name>
    <message>
        <source>It was removed from the service manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It was ended by %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It exited with %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It exited normally.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Vandril server stopped unexpectedly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the panel to start it again, or view the logs to see why.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemdServiceManager</name>
    <message>
        <source>%1 is masked (a link to /dev/null).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayPresence</name>
    <message>
        <source>vandril-companion: no system tray found; showing the panel in a window. The icon returns to the tray when a tray host runs (a panel with a system tray or notification area, or the desktop&apos;s tray extension).
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril-companion</name>
    <message>
        <source>vandril-companion: the tray application needs a graphical session, and none was found (DISPLAY and WAYLAND_DISPLAY are not set).
Without one, these commands work: vandril-companion status|start|stop|logs (see vandril-companion --help).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vandril-companion: no safe place for the one-instance lock: %1.
Set XDG_RUNTIME_DIR to a folder of your own with mode 0700, then start again.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vandril-companion: cannot create %1, so another instance cannot be ruled out; not starting.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril-web-window</name>
    <message>
        <source>vandril-web-window: started by the Vandril companion only
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::app</name>
    <message>
        <source>The service manager does not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (does not answer)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::app::AppDelegate</name>
    <message>
        <source>Vandril window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the Vandril Server Binary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the Vandril server executable to run as a background service.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Vandril</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::app::LogViewerWindowController</name>
    <message>
        <source>Vandril Logs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::app::TrayStatus</name>
    <message>
        <source>Vandril server stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Logs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::app::WebWindowClient</name>
    <message>
        <source>The Vandril window cannot be shown: its program %1 could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Vandril window stopped answering and was closed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Vandril window cannot be shown: its process does not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Vandril window was closed: its process sent messages that cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Vandril window cannot be shown: its program %1 belongs to another version of Vandril (window channel version %2, this one speaks %3). Reinstall Vandril.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::firstrun::FirstRunView</name>
    <message>
        <source>Vandril icon in the system tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril is stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server is not running. Start it again from the window, or check the logs to see what happened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting Vandril…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server is starting again. If it does not, check the logs to see what happened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome to Vandril</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Vandril again any time in the “Vandril Companion” window, which holds its panel while your desktop shows no system tray.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Vandril again any time from this icon in your menu bar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Vandril again any time from this icon in your system tray.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril is running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in Web Browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Got It</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril didn&apos;t respond in time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server may still be starting, or something else may already be using its port. Check the logs to see what happened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::logs::LogFilterBar</name>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::logs::LogTextView</name>
    <message>
        <source>Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::menubar::MenuBarPanel</name>
    <message>
        <source>Vandril</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::menubar::MenuBarView</name>
    <message>
        <source>Open Vandril</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the Vandril window automatically when the app launches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in Web Browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uninstall Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing service…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service not installed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Up Service…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Service</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::menubar::PanelHeader</name>
    <message>
        <source>Service definition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service manager: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::menubar::PanelWindow</name>
    <message>
        <source>Vandril Companion</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::menubar::PortSection</name>
    <message>
        <source>HTTP Port</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::service</name>
    <message>
        <source>The service is masked in systemd, so it is not started. To allow it again: systemctl --user unmask %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service is masked in %1, so it is not started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service&apos;s definition is overridden by %1: what runs may not be the Vandril server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server could not be started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server was ended by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server exited with %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service manager has restarted it %1 times.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service manager has restarted the server %1 times; it last said: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service manager does not answer.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::service::ServiceLifecycle</name>
    <message>
        <source>Start at login was not changed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::webapp</name>
    <message>
        <source>Leave page?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes you made may not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes you made in “%1” may not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leave</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stay</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::webapp::WebWindowBasics</name>
    <message>
        <source>&amp;Reload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Find in Page…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Actual Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
