<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" sourcelanguage="en">
<context>
    <name>Appcast</name>
    <message>
        <source>The update feed is larger than %1 bytes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>elements nest deeper than %1 levels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update feed is not readable: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update feed lists no release.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>no command given</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--%1 is only for &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--source and a file cannot be used together</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown source &apos;%1&apos; (server, stdout or stderr)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown level &apos;%1&apos; (trace, debug, info, warn, error or fatal)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Without arguments, starts the Vandril companion in the tray, which needs a
graphical session; the commands below work without one.

Commands:
  status          Show whether the Vandril service is installed and running.
                  Exits 0 when running, 3 when stopped, 4 when not installed,
                  5 when running but not answering, 6 when the service
                  manager does not answer.
  start           Start the service. With --install, install the built-in
                  server first when no service is installed.
  stop            Stop the service.
  restart         Stop the service, then start it again.
  logs            Print the service&apos;s log, one readable line per entry.
                  With FILE (or - for standard input), format that JSON-lines
                  log instead.

Options for logs:
  -f, --follow    Keep printing lines as they are written.
  --source NAME   server (default), stdout or stderr.
  --level LEVEL   Hide lines below trace, debug, info, warn, error or fatal.
  --grep TEXT     Show only lines containing TEXT, ignoring case.

  -h, --help      Show this help.
  -v, --version   Show the version.

See vandril-companion(1) for more.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot load the service commands: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read standard input: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server log %1 is missing or empty; showing %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>Vandril</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JobNotes</name>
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
    <message numerus="yes">
        <source>The service manager has restarted it %n times.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The service manager has restarted the server %n times; it last said: %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LaunchAgent</name>
    <message>
        <source>The LaunchAgent %1 could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LaunchctlServiceManager</name>
    <message>
        <source>launchctl exited with code %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogArchive</name>
    <message>
        <source>No log files were found to archive yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t save %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t create %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t add the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t read %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t add %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t write %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application&apos;s ZIP writer could not be loaded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application&apos;s ZIP writer is not usable: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogText</name>
    <message>
        <source> … (1 more character)</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source> … (%n more characters)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source> … (truncated)</source>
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
    <message>
        <source>The service manager does not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server does not answer on port %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Vandril service is not installed. Run &apos;vandril-companion start --install&apos; to install the built-in server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Vandril service did not start.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Running on port %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting the Vandril service…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No built-in Vandril server in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing the built-in server…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping the Vandril service…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Vandril service is still running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StartFailure</name>
    <message>
        <source>signal %1</source>
        <comment>how the server ended</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>status %1</source>
        <comment>how the server ended</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server is still running (pid %1), started outside this session&apos;s service manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server is still running, started outside this session&apos;s service manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server could not be started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port %1 is in use by %2 (pid %3).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port %1 is in use by another program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server keeps crashing (%1). See %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server exited with %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server stopped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server exited with %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusIcon</name>
    <message>
        <source>Vandril — %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril — %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusOverlay</name>
    <message>
        <source>Can&apos;t reach Vandril</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting Vandril…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril is stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Service</source>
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
    <name>SystemdUnit</name>
    <message>
        <source>The LaunchAgent&apos;s %1 cannot be used by systemd: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it names no program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an absolute path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>argument %1 holds a control character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a dictionary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a variable name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds a control character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>log files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be named in a unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>systemd could not set up or run the program (exit status %1, result %2)</source>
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
    <message>
        <source>vandril-companion: the session bus does not answer (%1); starting without it, so the service manager, notices and the desktop&apos;s tray may not be reached.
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
    <name>vandril::logs::LogFileBar</name>
    <message>
        <source>Show in Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive &amp;&amp; Download…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Logs…</source>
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
    <message>
        <source>Following new log lines as they arrive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scrolled up. Scroll to the bottom, or press Jump to Newest, to resume.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All levels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Debug and up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info and up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warnings and up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Errors only</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::logs::LogTailer</name>
    <message>
        <source>Log rotated or cleared.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file not found. It reappears once the service writes to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logs cleared.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log is not a regular file, so nothing is read from it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Std Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Std Error</source>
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
    <name>vandril::logs::LogViewerView</name>
    <message>
        <source>Jump to Newest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No lines match this filter.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for log output…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t archive the logs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::menubar::MenuBarPanel</name>
    <message>
        <source>Vandril Companion</source>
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
    <message>
        <source>Close</source>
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
    <message>
        <source> (label loaded but the process never started)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not stay running. See %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::service::ServiceStore</name>
    <message>
        <source>Settings cannot be saved: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::service::SystemdServiceManager</name>
    <message>
        <source>systemd answered with error %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>systemd&apos;s %1 of %2 ended: %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::updates::FeedUpdater</name>
    <message>
        <source>The update feed address is not a secure (https) address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server could not be reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server answered with status %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::updates::UpdateDialog</name>
    <message>
        <source>Software Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version of Vandril is available!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril %1 is available; you have %2. Install it with your system&apos;s package manager or from the release page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You&apos;re up to date!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril %1 is the newest version available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vandril could not check for updates.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the release page for Vandril %1</source>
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
    <message>
        <source>%1 — %2</source>
        <comment>page title, application name</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::webapp::DownloadSaver</name>
    <message>
        <source>The folder %1 cannot be created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::webapp::DownloadStrip</name>
    <message>
        <source>Dismiss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading “%1”…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved “%1” in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” could not be saved: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::webapp::FindBar</name>
    <message>
        <source>Find in page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous match (Shift+Return)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next match (Return)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close (Escape)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No matches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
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
    <message>
        <source>%1 %</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vandril::webwindow::WindowSession</name>
    <message>
        <source>Save Download</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
