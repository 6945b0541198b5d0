"""Drives the running application with the keyboard alone, and reads where
the focus is over AT-SPI, as a screen reader user hears it.

keyboard_walk.py panel: from the open panel's first control, Tab goes
through every row, switch and field in order, round to the first again, and
Shift+Tab comes back; Down and Up step through the rows as in a menu; Space
flips "Start at Login"; Return on "View Logs" opens the log window.
keyboard_walk.py logs FILE: in the log window, Tab reaches the log text;
Ctrl+Home pauses following ("Paused", "Jump to Newest") and a line added to
FILE does not take the view back; Ctrl+End, and Return on "Jump to Newest",
resume it ("Live").
Keys go through xdotool to the focused window. Prints each step; exits 1 on
the first one that does not hold.
"""
import subprocess
import sys
import time

import pyatspi

from accessibility_walk import find, frame, walk

# Tab's way through the panel while the server runs: the browser row, the
# port, the service's rows, the login switch, then the rest. (The tray menu,
# not the panel, opens the app's own window here.)
PANEL_ORDER = [
    ("push button", "Open in Web Browser"),
    ("text", "HTTP Port"),
    ("push button", "Stop Service"),
    ("push button", "View Logs"),
    ("push button", "Uninstall Service"),
    ("check box", "Start at Login"),
    ("push button", "Check for Updates\u2026"),
    ("push button", "Quit"),
]


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def focused(window):
    for node in walk(window, []):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def described(node):
    return "nothing" if node is None else "%s %r" % (node.getRoleName(), node.name)


def wait_until(holds, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        value = holds()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.25)


def expect_focus(window, role, name, after):
    node = wait_until(lambda: (lambda n: n if n is not None and (n.getRoleName(), n.name) == (role, name) else None)(
        focused(window)))
    print("%-12s -> %-12s %-24r %s" % (after, role, name, "ok" if node else "NO: on %s" % described(focused(window))))
    return node is not None


def panel():
    window = frame("Vandril Companion", holding="Start at Login")
    # The server's start at launch settled: its row says Stop.
    if not wait_until(lambda: find(walk(window, []), "push button", "Stop Service"), 30):
        print("the panel never showed 'Stop Service'")
        return False
    first_role, first_name = PANEL_ORDER[0]
    if not expect_focus(window, first_role, first_name, "opened"):
        return False
    for role, name in PANEL_ORDER[1:] + PANEL_ORDER[:1]:
        key("Tab")
        if not expect_focus(window, role, name, "Tab"):
            return False
    for role, name in reversed(PANEL_ORDER):
        key("shift+Tab")
        if not expect_focus(window, role, name, "Shift+Tab"):
            return False
    # Down and Up as in a menu, from the first control and back.
    for role, name in PANEL_ORDER[1:4]:
        key("Down")
        if not expect_focus(window, role, name, "Down"):
            return False
    for role, name in reversed(PANEL_ORDER[:3]):
        key("Up")
        if not expect_focus(window, role, name, "Up"):
            return False

    # Space on the login switch flips it, and a screen reader sees the new state.
    login = PANEL_ORDER.index(("check box", "Start at Login"))
    key(*["Tab"] * login)
    if not expect_focus(window, "check box", "Start at Login", "Tab x%d" % login):
        return False
    switch = find(walk(window, []), "check box", "Start at Login")
    was = switch.getState().contains(pyatspi.STATE_CHECKED)
    key("space")
    flipped = wait_until(lambda: switch.getState().contains(pyatspi.STATE_CHECKED) != was)
    print("Space on 'Start at Login': %s -> %s" % (was, "flipped" if flipped else "NOT flipped"))
    if not flipped:
        return False
    key("space")
    back = wait_until(lambda: switch.getState().contains(pyatspi.STATE_CHECKED) == was)
    print("Space again: %s" % ("back" if back else "NOT back"))
    if not back:
        return False

    # Back to "View Logs", and Return takes it.
    logs = PANEL_ORDER.index(("push button", "View Logs"))
    key(*["shift+Tab"] * (login - logs))
    if not expect_focus(window, "push button", "View Logs", "Shift+Tab x%d" % (login - logs)):
        return False
    key("Return")
    return True


def status_bars(window):
    return [n.name for n in walk(window, []) if n.getRoleName() == "status bar"]


def jump_button(window):
    node = find(walk(window, []), "push button", "Jump to Newest")
    return node if node is not None and node.getState().contains(pyatspi.STATE_SHOWING) else None


def tab_to(window, role, name):
    """Tab until the control `role` `name` has the focus, as a reader would."""
    for _ in range(12):
        node = focused(window)
        if node is not None and (node.getRoleName(), node.name) == (role, name):
            break
        key("Tab")
        wait_until(lambda: focused(window) is not node, 2)
    return expect_focus(window, role, name, "Tab")


def logs(log_file):
    window = frame("Vandril Logs")
    if not wait_until(lambda: "Live" in status_bars(window), 15):
        print("the log window is not following: %r" % status_bars(window))
        return False
    if not tab_to(window, "text", "Log"):
        return False

    key("ctrl+Home")
    paused = wait_until(lambda: "Paused" in status_bars(window) and jump_button(window))
    print("Ctrl+Home: %r, Jump to Newest %s" % (status_bars(window), "shown" if jump_button(window) else "NOT shown"))
    if not paused:
        return False
    # New lines come in and the window stays where the reader took it.
    with open(log_file, "a") as out:
        out.write("a line written while paused\n")
    text = find(walk(window, []), "text", "Log").queryText()
    arrived = wait_until(lambda: "a line written while paused" in text.getText(0, -1))
    print("a new line %s; %r" % ("arrived" if arrived else "did NOT arrive", status_bars(window)))
    if not arrived or "Paused" not in status_bars(window) or not jump_button(window):
        return False
    key("ctrl+End")
    live = wait_until(lambda: "Live" in status_bars(window) and not jump_button(window))
    print("Ctrl+End: %r" % status_bars(window))
    if not live:
        return False

    # Once more, and this time the button resumes.
    key("ctrl+Home")
    if not wait_until(lambda: "Paused" in status_bars(window) and jump_button(window)):
        print("Ctrl+Home did not pause the second time: %r" % status_bars(window))
        return False
    if not tab_to(window, "push button", "Jump to Newest"):
        return False
    key("Return")
    live = wait_until(lambda: "Live" in status_bars(window) and not jump_button(window))
    print("Return on Jump to Newest: %r" % status_bars(window))
    return bool(live)


if __name__ == "__main__":
    if sys.argv[1] == "logs":
        sys.exit(0 if logs(sys.argv[2]) else 1)
    sys.exit(0 if panel() else 1)
