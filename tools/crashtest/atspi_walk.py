#!/usr/bin/python3
"""Walks the accessibility tree of one application over AT-SPI again and again, as a screen
reader does: every node's name, role, states, text, actions and, for tables and lists, their cells.
Used by kalvory-history-a11y-loop to put AT-SPI traffic on the application while it works.

    atspi_walk.py --pid PID [--seconds N]

Prints one line per walk ("walk N: M nodes"); errors from a node that vanished mid-walk are
counted and the walk goes on (the application changes its tree while we read it)."""

import argparse
import time

import pyatspi


def visit(node, depth, counts):
    if node is None or depth > 60:
        return
    counts["nodes"] += 1
    try:
        node.name
        node.getRole()
        node.getState().getStates()
        node.description
        try:
            text = node.queryText()
            text.getText(0, min(text.characterCount, 200))
        except NotImplementedError:
            pass
        try:
            action = node.queryAction()
            for i in range(action.nActions):
                action.getName(i)
        except NotImplementedError:
            pass
        try:
            table = node.queryTable()
            for r in range(min(table.nRows, 30)):
                for c in range(min(table.nColumns, 6)):
                    cell = table.getAccessibleAt(r, c)
                    if cell is not None:
                        cell.name
        except NotImplementedError:
            pass
        count = node.childCount
    except Exception:
        counts["gone"] += 1
        return
    for i in range(min(count, 500)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            counts["gone"] += 1
            continue
        visit(child, depth + 1, counts)


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--seconds", type=float, default=3600)
    args = parser.parse_args()
    end = time.monotonic() + args.seconds
    walks = 0
    while time.monotonic() < end:
        app = find_app(args.pid)
        if app is None:
            time.sleep(0.1)
            continue
        counts = {"nodes": 0, "gone": 0}
        visit(app, 0, counts)
        walks += 1
        print(f"walk {walks}: {counts['nodes']} nodes, {counts['gone']} vanished", flush=True)


if __name__ == "__main__":
    main()
