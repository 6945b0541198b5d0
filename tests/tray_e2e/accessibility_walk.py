"""Walks the running application as a screen reader does, over AT-SPI.

accessibility_walk.py panel|logs|press NAME: checks the open panel, or the log window,
against a table of (role, name, states), then, for the panel, toggles
"Start at Login" and stops the server through their actions and expects the
events a screen reader speaks; or presses the panel's button NAME. Prints
what it found; exits 1 on a mismatch.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "vandril-companion"


def application():
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APP:
                return app
        time.sleep(0.1)
    sys.exit("no application %s on the accessibility bus" % APP)


def frame(app, title):
    for _ in range(100):
        for child in app:
            if child is not None and child.name == title:
                return child
        time.sleep(0.1)
    sys.exit("no window %r in %s (windows: %s)" % (title, APP, [c.name for c in app if c is not None]))


def walk(node, found):
    for child in node:
        if child is None:
            continue
        found.append(child)
        walk(child, found)
    return found


def find(nodes, role, name):
    for node in nodes:
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def check(nodes, table):
    ok = True
    for role, name, states in table:
        node = find(nodes, role, name)
        if node is None:
            print("MISSING %s %r" % (role, name))
            ok = False
            continue
        have = node.getState()
        missing = [s for s in states if not have.contains(s)]
        print("%-12s %-22r %s" % (role, name, "ok" if not missing else "missing %s" % missing))
        ok = ok and not missing
    return ok


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "Toggle", "toggle", "click"):
            action.doAction(i)
            return
    sys.exit("no press action on %r" % node.name)


def wait_for_events(start, wanted, seconds=15):
    """Runs `start`, then collects events until each of `wanted` (predicates) held."""
    seen = []
    loop = GLib.MainLoop()

    def listener(event):
        seen.append(event)
        if all(any(w(e) for e in seen) for w in wanted):
            loop.quit()

    types = ["object:state-changed:checked", "object:property-change:accessible-name"]
    for kind in types:
        pyatspi.Registry.registerEventListener(listener, kind)
    GLib.idle_add(lambda: (start(), False)[1])
    GLib.timeout_add_seconds(seconds, loop.quit)
    loop.run()
    for kind in types:
        pyatspi.Registry.deregisterEventListener(listener, kind)
    return all(any(w(e) for e in seen) for w in wanted), seen


def panel():
    app = application()
    window = frame(app, "Vandril")
    nodes = walk(window, [])
    S = pyatspi
    status = next((n for n in nodes if n.getRoleName() == "status bar"), None)
    print("frame        %r %s" % (window.name, window.getRoleName()))
    ok = window.getRoleName() == "frame"
    ok = check(nodes, [
        ("push button", "Open Vandril", [S.STATE_FOCUSABLE]),
        ("check box", "At launch", [S.STATE_CHECKABLE]),
        ("check box", "Start at Login", [S.STATE_CHECKABLE, S.STATE_CHECKED]),
        ("push button", "Stop Service", []),
        ("push button", "View Logs", []),
        ("push button", "Uninstall Service", []),
        ("push button", "Quit", []),
        ("text", "HTTP Port", [S.STATE_EDITABLE]),
    ]) and ok
    if status is None or not status.name.startswith("Running on port"):
        print("MISSING status bar 'Running on port …' (%r)" % (status and status.name))
        return False
    print("status bar   %r" % status.name)
    image = find(nodes, "image", status.name)
    print("image        %r %s" % (status.name, "ok" if image else "MISSING"))
    ok = ok and image is not None

    login = find(nodes, "check box", "Start at Login")
    got, seen = wait_for_events(lambda: press(login), [
        lambda e: e.type.startswith("object:state-changed:checked") and e.source.name == "Start at Login"])
    print("Start at Login toggled: checked event %s" % ("heard" if got else "NOT heard"))
    ok = ok and got and not login.getState().contains(S.STATE_CHECKED)

    stop = find(nodes, "push button", "Stop Service")
    got, seen = wait_for_events(lambda: press(stop), [
        lambda e: e.type.startswith("object:property-change:accessible-name") and e.source.getRoleName() == "status bar"
        and e.source.name == "Stopped"])
    print("Stop Service: status name change to 'Stopped' %s" % ("heard" if got else "NOT heard"))
    return ok and got


def logs():
    app = application()
    window = frame(app, "Vandril Logs")
    nodes = walk(window, [])
    S = pyatspi
    print("frame        %r %s" % (window.name, window.getRoleName()))
    ok = window.getRoleName() == "frame"
    ok = check(nodes, [
        ("text", "Filter", [S.STATE_EDITABLE]),
        ("text", "Log", []),
        ("radio button", "Server", [S.STATE_CHECKED]),
        ("radio button", "Std Out", []),
        ("radio button", "Std Error", []),
        ("panel", "Source", []),
        ("push button", "Show in Folder", []),
        ("status bar", "Stopped", []),
    ]) and ok
    combo = next((n for n in nodes if n.getRoleName() == "combo box"), None)
    labels = []
    if combo is not None:
        for relation in combo.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    print("combo box    labelled by %r" % labels)
    return ok and "Level" in labels


def press_in_panel(name):
    node = find(walk(frame(application(), "Vandril"), []), "push button", name)
    if node is None:
        return False
    press(node)
    return True


if __name__ == "__main__":
    if sys.argv[1] == "press":
        sys.exit(0 if press_in_panel(sys.argv[2]) else 1)
    sys.exit(0 if {"panel": panel, "logs": logs}[sys.argv[1]]() else 1)
