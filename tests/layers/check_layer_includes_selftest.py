#!/usr/bin/env python3
"""Runs check_layer_includes.py on small source trees, one case each: allowed trees pass, each
kind of bad include fails and is named in the output."""
import os
import subprocess
import sys
import tempfile

from selftest_cases import run_cases, write_tree

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layer_includes.py")

# (name, {path under src: text}, whether the check passes, text the output must contain)
CASES = [
    ("same layer and below", {
        "storage/Store.cpp": '#include "storage/Store.h"\n#include "framework/Logging.h"\n#include "domain/Sale.h"\n',
        "app/main.cpp": '#include "screens/home/counter/HomeView.h"\n#include "widgets/Theme.h"\n',
    }, True, "5 layer includes checked"),
    ("a layer above", {
        "framework/Router.cpp": '#include "framework/Router.h"\n#include "widgets/WidgetRouter.h"\n',
    }, False, "framework may not include widgets"),
    ("a side layer it does not link", {
        "printing/Sale.cpp": '#  include "net/ApiService.h"\n',
    }, False, "printing may not include net"),
    ("domain includes nothing else", {
        "domain/Sale.h": '#include "framework/Clock.h"\n',
    }, False, "domain may not include framework"),
    ("screens: own folder, common, listed hand-over", {
        "screens/home/counter/HomeView.cpp": '#include "screens/home/counter/HomeView.h"\n#include "screens/common/BusyCircle.h"\n'
                                     '#include "screens/login/LogoutFlow.h"\n',
    }, True, "3 layer includes checked"),
    ("screens: another screen's folder", {
        "screens/sync/SyncView.cpp": '#include "screens/history/HistoryView.h"\n',
    }, False, "screens/sync may not include screens/history"),
    ("a controller includes a widget", {
        "screens/home/counter/HomeController.cpp": '#include "widgets/Theme.h"\n',
    }, False, "a controller includes a widget header"),
    ("a controller includes Qt Widgets", {
        "screens/login/LoginController.h": '#include <QWidget>\n',
    }, False, "a controller includes a widget header"),
    ("a controller includes a Qt Widgets class header", {
        "screens/home/counter/HomeController.cpp": '#include <QCoreApplication>\n#include <QLineEdit>\n',
    }, False, "a controller includes a widget header: #include <QLineEdit>"),
    ("a part of a controller includes a Qt Widgets header by its file name", {
        "screens/home/counter/HomeSaving.cpp": '#include <qmessagebox.h>\n',
    }, False, "a controller includes a widget header: #include <qmessagebox.h>"),
    ("a controller includes the whole Qt Widgets module", {
        "screens/home/counter/HomeLookup.cpp": '#include <QtWidgets>\n',
    }, False, "a controller includes a widget header"),
    ("a view may include widgets, a controller Qt Gui", {
        "screens/home/counter/HomeView.cpp": '#include <QLineEdit>\n#include <QMessageBox>\n',
        "screens/home/counter/HomeController.cpp": '#include <QKeyEvent>\n#include <QColor>\n',
    }, True, "0 not allowed"),
    ("a part of a controller includes a widget", {
        "screens/home/payment/SalePayment.cpp": '#include "widgets/FieldBinding.h"\n',
    }, False, "a controller includes a widget header"),
    ("system and unknown folders are not layers", {
        "net/Api.cpp": '#include <QNetworkReply>\n#include "qcoro/qcorotask.h"\n#include "Api.moc"\n',
    }, True, "0 layer includes checked"),
    ("a folder that is no layer", {
        "extras/Thing.cpp": '#include "domain/Sale.h"\n',
    }, False, "not in a known layer"),
]


# A stand-in for the Qt Widgets include folder: a few of its class headers and file names.
WIDGET_HEADERS = ["QLineEdit", "QMessageBox", "QWidget", "qlineedit.h", "qmessagebox.h"]


def run(files):
    with tempfile.TemporaryDirectory() as src, tempfile.TemporaryDirectory() as widgets:
        for name in WIDGET_HEADERS:
            open(os.path.join(widgets, name), "w").close()
        write_tree(src, files)
        done = subprocess.run([sys.executable, CHECK, "--widgets-dir", widgets, src], capture_output=True,
                              text=True)
        return done.returncode, done.stdout + done.stderr


if __name__ == "__main__":
    sys.exit(run_cases(CASES, run))
