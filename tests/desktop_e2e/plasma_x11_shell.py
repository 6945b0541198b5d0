#!/usr/bin/python3
"""Plasma's shell as the session test sees it over the accessibility bus: where
the system tray draws an item, and the notice popups it shows.

usage: plasma_x11_shell.py tray-icon NAME     prints "x y width height" of the tray's icon NAME
       plasma_x11_shell.py notice TITLE       prints "x y width height" of the shown notice TITLE
Exits 1 when there is none. Uses the system's pyatspi."""
import sys

import pyatspi


def shell():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == "plasmashell":
            return application
    return None


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            stack.extend(node[i] for i in range(node.childCount))
        except Exception:
            # A popup closing while it is walked.
            pass


def box(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def find(root, role, name):
    found = []
    for node in nodes(root):
        try:
            if node.getRoleName() == role and node.name == name:
                found.append((node, box(node)))
        except Exception:
            pass
    return found


def tray_icon(root, name):
    # The task bar's button for the app's windows has the same name; the
    # tray's own icons share a row with its "Expand System Tray" arrow.
    arrows = find(root, "push button", "Expand System Tray")
    if not arrows:
        return None
    _, (_, ay, _, ah) = arrows[0]
    for _, (x, y, w, h) in find(root, "push button", name):
        if y == ay and h == ah and w > 0:
            return x, y, w, h
    return None


def notice(root, title):
    for _, (x, y, w, h) in find(root, "notification", title):
        if w > 0 and h > 0:
            return x, y, w, h
    return None


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("tray-icon", "notice"):
        sys.exit(__doc__)
    root = shell()
    if root is None:
        return 1
    place = (tray_icon if sys.argv[1] == "tray-icon" else notice)(root, sys.argv[2])
    if place is None:
        return 1
    print(*place)
    return 0


if __name__ == "__main__":
    sys.exit(main())
