"""Walks the running application as a screen reader does, over AT-SPI.

accessibility_walk.py panel|logs|stop|stopped|web PORT|press NAME: checks the
open panel, or the log window, against a table of (role, name, states); for
the panel also toggles "Start at Login" through its action and expects the
event a screen reader speaks; "stop" stops the server from the panel and
expects its status line's change to be heard; "web" finds the server's page
(on PORT) in the web window behind the first-run sheet and closes the sheet;
"stopped" finds the web window's overlay and no stale page behind it;
"press" presses the panel's button NAME. Prints what it found; exits 1 on a
mismatch.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "Vandril"


def applications():
    return [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == APP]


def frame(title, holding=None):
    """The window named `title` (holding a control named `holding`) of any of
    the application's processes."""
    for _ in range(100):
        for app in applications():
            for child in app:
                if child is None or child.name != title:
                    continue
                if holding is None or any(n.name == holding for n in walk(child, [])):
                    return child
        time.sleep(0.1)
    windows = [(a.name, [c.name for c in a if c is not None]) for a in pyatspi.Registry.getDesktop(0) if a]
    sys.exit("no window %r on the accessibility bus (there: %s)" % (title, windows))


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


def check(window, nodes, table):
    print("frame        %r %s" % (window.name, window.getRoleName()))
    ok = window.getRoleName() == "frame"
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
    window = frame("Vandril Companion", holding="Start at Login")
    # Until the server's start at launch has settled.
    for _ in range(300):
        nodes = walk(window, [])
        status = next((n for n in nodes if n.getRoleName() == "status bar"), None)
        if status is not None and status.name.startswith("Running on port") and find(nodes, "push button", "Stop Service"):
            break
        time.sleep(0.1)
    S = pyatspi
    ok = check(window, nodes, [
        ("push button", "Open Vandril", [S.STATE_FOCUSABLE]),
        ("check box", "At launch", []),
        ("check box", "Start at Login", [S.STATE_CHECKED]),
        ("push button", "Stop Service", []),
        ("push button", "View Logs", []),
        ("push button", "Uninstall Service", []),
        ("push button", "Quit", []),
        ("text", "HTTP Port", [S.STATE_EDITABLE]),
    ])
    if status is None or not status.name.startswith("Running on port"):
        print("MISSING status bar 'Running on port …' (%r)" % (status and status.name))
        return False
    print("status bar   %r" % status.name)
    image = find(nodes, "image", status.name)
    print("image        %r %s" % (status.name, "ok" if image else "MISSING"))
    ok = ok and image is not None

    # Nothing shown says nothing: the rows' symbols, the dividers and the
    # app's mark are out of the tree, and a row is one thing.
    unnamed = ["%s under %s %r" % (n.getRoleName(), n.parent.getRoleName(), n.parent.name) for n in nodes
               if n.childCount == 0 and not n.name and n.getState().contains(S.STATE_SHOWING)]
    print("unnamed      %s" % (unnamed or "none"))
    rows = [n.name for n in nodes if n.getRoleName() == "push button" and n.childCount]
    print("rows with parts %s" % (rows or "none"))
    ok = ok and not unnamed and not rows

    login = find(nodes, "check box", "Start at Login")
    got, seen = wait_for_events(lambda: press(login), [
        lambda e: e.type.startswith("object:state-changed:checked") and e.source.name == "Start at Login"])
    print("Start at Login toggled: checked event %s" % ("heard" if got else "NOT heard"))
    ok = ok and got and not login.getState().contains(S.STATE_CHECKED)

    return ok


def stop():
    """Stops the server from the panel: its status line is heard changing."""
    nodes = walk(frame("Vandril Companion", holding="Start at Login"), [])
    button = find(nodes, "push button", "Stop Service")
    if button is None:
        print("MISSING push button 'Stop Service'")
        return False
    heard = {}

    def stopped_in(title):
        def wanted(event):
            if not (event.type.startswith("object:property-change:accessible-name")
                    and event.source.getRoleName() == "status bar" and event.source.name == "Stopped"):
                return False
            node = event.source
            while node is not None and node.getRoleName() != "frame":
                node = node.parent
            return node is not None and node.name == title
        return wanted

    got, seen = wait_for_events(lambda: press(button), [stopped_in("Vandril Companion")])
    print("Stop Service: 'Stopped' heard from the panel's status line: %s" % ("yes" if got else "NO"))
    return got


def logs():
    window = frame("Vandril Logs")
    nodes = walk(window, [])
    S = pyatspi
    ok = check(window, nodes, [
        ("text", "Filter", [S.STATE_EDITABLE]),
        ("text", "Log", []),
        ("radio button", "Server", [S.STATE_CHECKED]),
        ("radio button", "Std Out", []),
        ("radio button", "Std Error", []),
        ("panel", "Source", []),
        ("push button", "Show in Folder", []),
    ])
    status = [n.name for n in nodes if n.getRoleName() == "status bar"]
    print("status bars  %r" % status)
    ok = ok and "Live" in status and "Stopped" in status
    combo = next((n for n in nodes if n.getRoleName() == "combo box"), None)
    labels = []
    if combo is not None:
        for relation in combo.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    print("combo box    labelled by %r" % labels)
    return ok and "Level" in labels


def web_window():
    return frame("Vandril", holding="Window menu")


def document_texts(window):
    """The names in the web window's page, or None while no page is in the tree."""
    document = next((n for n in walk(window, []) if n.getRoleName() == "document web"), None)
    return None if document is None else [n.name for n in walk(document, [])]


def web(port):
    """The web window at the first run: the server's page in the tree behind
    the first-run sheet, which is a dialog of its own; Got It closes it."""
    window = web_window()
    running = "The Vandril server is running on port %s." % port
    for _ in range(300):
        texts = document_texts(window)
        if texts and running in texts:
            break
        time.sleep(0.1)
    print("frame        %r %s" % (window.name, window.getRoleName()))
    print("page         %s" % ("MISSING" if texts is None else "%d names" % len(texts)))
    ok = window.getRoleName() == "frame" and bool(texts)
    for text in (running, "About this server", "Search"):
        found = bool(texts) and text in texts
        print("page text    %-45r %s" % (text, "ok" if found else "MISSING"))
        ok = ok and found

    sheet = frame("Welcome to Vandril")
    nodes = walk(sheet, [])
    print("sheet        %r %s" % (sheet.name, sheet.getRoleName()))
    ok = ok and sheet.getRoleName() == "dialog"
    for role, name in (("label", "Vandril is running"), ("push button", "Open in Web Browser"),
                       ("push button", "Got It")):
        found = find(nodes, role, name) is not None
        print("sheet has    %-12s %-24r %s" % (role, name, "ok" if found else "MISSING"))
        ok = ok and found
    # Nothing in it that says nothing (its divider was an unnamed frame).
    unnamed = [n.getRoleName() for n in nodes if n.childCount == 0 and not n.name
               and n.getState().contains(pyatspi.STATE_SHOWING)]
    print("sheet unnamed %s" % (unnamed or "none"))
    ok = ok and not unnamed
    if ok:
        press(find(nodes, "push button", "Got It"))
    return ok


def stopped():
    """The web window once the server stopped: the overlay says so, and the
    stale page behind it, which still says the server runs, is out of the tree."""
    window = web_window()
    for _ in range(150):
        nodes = walk(window, [])
        overlay = find(nodes, "label", "Vandril is stopped")
        if overlay is not None and document_texts(window) is None:
            break
        time.sleep(0.1)
    texts = document_texts(window)
    print("overlay      %s" % ("ok" if overlay else "MISSING"))
    print("stale page   %s" % ("out of the tree" if texts is None else "STILL THERE: %r" % texts[:4]))
    start = find(nodes, "push button", "Start Service")
    print("overlay has  push button 'Start Service' %s" % ("ok" if start else "MISSING"))
    unnamed = [n.getRoleName() for n in nodes if n.childCount == 0 and not n.name
               and n.getState().contains(pyatspi.STATE_SHOWING)]
    print("unnamed      %s" % (unnamed or "none"))
    return overlay is not None and texts is None and start is not None and not unnamed


def press_in_panel(name):
    node = find(walk(frame("Vandril Companion", holding="Start at Login"), []), "push button", name)
    if node is None:
        return False
    press(node)
    return True


if __name__ == "__main__":
    if sys.argv[1] == "press":
        sys.exit(0 if press_in_panel(sys.argv[2]) else 1)
    if sys.argv[1] == "web":
        sys.exit(0 if web(sys.argv[2]) else 1)
    sys.exit(0 if {"panel": panel, "logs": logs, "stop": stop, "stopped": stopped}[sys.argv[1]]() else 1)
