#!/usr/bin/env python3
"""Fails when a file under src/ includes a header from a layer it may not see.

Every `#include "<folder>/..."` in src/<layer>/ is checked against ALLOWED below, the one place
the rule is written. A layer sees itself and the layers it links (src/*/CMakeLists.txt), never
one built above it. Inside screens, a screen's folder sees itself and screens/common, plus the
few hand-overs between screens listed in SCREEN_HANDOVERS. Controllers (files named *Controller.*,
and the parts of a controller listed in CONTROLLER_PARTS) include no widget header at all: they
reach screens through interfaces only.

A widget header is any `<QtWidgets/...>` or `<QtWidgets>`, and every header that the Qt Widgets
include folder given with --widgets-dir holds (`<QLineEdit>`, `<QMessageBox>`, `<qlineedit.h>`, ...).

Usage: check_layer_includes.py [--widgets-dir DIR] SRC_DIR     (exit status 0 when every include is allowed)
"""
import os
import re
import sys

# What each layer may include (besides itself), lowest first, the order src/CMakeLists.txt builds
# them in. This mirrors the link lines: printing and
# widgets sit above storage and framework; widgets sees printing (the printer sheet), neither sees net.
ALLOWED = {
    "domain": set(),
    "framework": {"domain"},
    "storage": {"domain", "framework"},
    "net": {"domain", "framework", "storage"},
    "printing": {"domain", "framework", "storage"},
    "widgets": {"domain", "framework", "printing"},
    "screens": {"domain", "framework", "storage", "net", "printing", "widgets"},
    "app": {"domain", "framework", "storage", "net", "printing", "widgets", "screens"},
}

# screens/<from> may include screens/<to>: what one screen hands to another.
SCREEN_HANDOVERS = {
    ("history", "home"),     # editing or converting a stored sale hands it to the open counter
    ("home", "login"),       # the counter's sign-out runs the same logout flow
    ("settings", "login"),   # the settings screen shows the sign-in screen's server address section
}

# Objects a controller owns and its header includes, held to the controller's rule. The counter's
# are also built without Qt Widgets (kalvory_controllers in src/screens/CMakeLists.txt, which lists
# the same files); change both together.
CONTROLLER_PARTS = {
    "CounterDialogs", "CounterUpi", "CustomerDisplaySettings", "HomeBatches", "HomeHeld", "HomeLookup",
    "HomePayment", "HomePrinting", "HomeSaving", "HomeScaleLabels", "SaleCounterLink", "SaleInputFocus",
    "SalePayment", "SettingsScaleLabels", "SignInRenewal", "ControllerGone", "ProductPages",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_-]+)/([^"]*)"')
WIDGET_MODULE = re.compile(r'^\s*#\s*include\s+<(QtWidgets/|QtWidgets>|QWidget>|QApplication>)')
ANGLE_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def widget_headers_in(folder):
    """The names of the headers in the Qt Widgets include folder, as they are included."""
    if not folder or not os.path.isdir(folder):
        return set()
    return {name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name))}


def is_widget_header(line, widget_headers):
    if WIDGET_MODULE.match(line):
        return True
    found = ANGLE_INCLUDE.match(line)
    return bool(found) and found.group(1) in widget_headers


def problems_in(src_dir, widget_headers=frozenset()):
    """Returns (number of layer includes checked, list of problems as text)."""
    checked = 0
    problems = []
    for root, _, files in os.walk(src_dir):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            parts = os.path.relpath(path, src_dir).split(os.sep)
            layer = parts[0]
            if layer not in ALLOWED:
                problems.append(f"{path}: not in a known layer ({', '.join(ALLOWED)})")
                continue
            stem = os.path.splitext(name)[0]
            controller = stem.endswith("Controller") or stem in CONTROLLER_PARTS
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    where = f"{path}:{number}"
                    if controller and is_widget_header(line, widget_headers):
                        problems.append(f"{where}: a controller includes a widget header: {line.strip()}")
                    found = INCLUDE.match(line)
                    if not found:
                        continue
                    target, rest = found.group(1), found.group(2)
                    if target not in ALLOWED:
                        continue  # not a layer: a generated or third-party header
                    checked += 1
                    if target != layer and target not in ALLOWED[layer]:
                        problems.append(f"{where}: {layer} may not include {target}: {line.strip()}")
                    elif controller and target == "widgets":
                        problems.append(f"{where}: a controller includes a widget header: {line.strip()}")
                    elif layer == "screens" == target and len(parts) > 2:
                        own, other = parts[1], rest.split("/")[0]
                        if other not in (own, "common") and (own, other) not in SCREEN_HANDOVERS:
                            problems.append(f"{where}: screens/{own} may not include screens/{other}: {line.strip()}")
    return checked, problems


def main(argv):
    args = argv[1:]
    widgets_dir = None
    if len(args) == 3 and args[0] == "--widgets-dir":
        widgets_dir, args = args[1], args[2:]
    if len(args) != 1 or not os.path.isdir(args[0]) or (widgets_dir and not os.path.isdir(widgets_dir)):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    checked, problems = problems_in(args[0], widget_headers_in(widgets_dir))
    for problem in problems:
        print(problem)
    print(f"{checked} layer includes checked, {len(problems)} not allowed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
