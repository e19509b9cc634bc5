#!/usr/bin/env python3
"""Runs check_coroutines.py on small source trees, one case each: the allowed forms pass, each
broken rule fails and is named in the output."""
import os
import subprocess
import sys
import tempfile

from selftest_cases import run_cases, write_tree

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_coroutines.py")

# A header that declares the tasks the cases call, and one name that is also a plain function.
TASKS = ('#include <QCoro/QCoroTask>\n'
         'class Printer {\npublic:\n    QCoro::Task<> print(QByteArray bytes);\n'
         '    QCoro::Task<bool> wait();\n    void start();\n    QCoro::Task<> start(int);\n};\n'
         'QCoro::Task<int> countSales();\n')

# (name, {path under src: text}, whether the check passes, text the output must contain)
CASES = [
    ("started, then awaited", {
        "printing/Job.cpp": 'QCoro::Task<> run(Printer* p) {\n    auto job = p->print(bytes());\n'
                            '    co_await std::move(job);\n    auto woke = p->wait();\n'
                            '    if (!co_await std::move(woke)) {\n        co_return;\n    }\n}\n',
    }, True, "2 co_await expressions checked, 0 against the rules"),
    ("a Qt object's signal and a named awaitable", {
        "net/Api.cpp": 'QCoro::Task<> call() {\n    co_await qCoro(reply, &QNetworkReply::finished);\n'
                       '    co_await written;\n    const bool done = co_await qCoro(reply).waitForFinished(5);\n}\n',
    }, True, "0 against the rules"),
    ("a task awaited where it is made", {
        "printing/Job.cpp": 'QCoro::Task<> run(Printer* p) {\n    co_await p->print(bytes());\n}\n',
    }, False, "a task awaited in the expression that makes it: co_await p->print(bytes());"),
    ("a task made inside a condition", {
        "printing/Job.cpp": 'QCoro::Task<> run(Printer& p) {\n    if (!co_await p.wait()) {\n    }\n}\n',
    }, False, "a task awaited in the expression that makes it"),
    ("a free coroutine awaited where it is called", {
        "screens/home/Count.cpp": 'QCoro::Task<> show() {\n    const int n = co_await countSales();\n}\n',
    }, False, "a task awaited in the expression that makes it"),
    # g++ 12.2 destroys a lambda built inside a co_await expression twice.
    ("a lambda built inside a co_await", {
        "screens/home/Lambda.cpp": 'QCoro::Task<> run(Printer* p) {\n'
                                   '    co_await [p](QByteArray b) -> QCoro::Task<> { co_await std::move(b); }(x);\n}\n',
    }, False, "a task awaited in the expression that makes it: co_await [p]"),
    ("a task dropped on the floor", {
        "screens/home/View.cpp": 'void View::pressed() {\n    m_printer->print(bytes());\n}\n',
    }, False, "a task is neither awaited nor spawned: m_printer->print(bytes());"),
    ("a coroutine lambda called and dropped", {
        "storage/Store.cpp": 'void Store::clear() {\n'
                             '    [](Vault* v) -> QCoro::Task<void> { co_await v->erase(); }(m_vault.get());\n}\n',
    }, False, "a coroutine lambda's task is neither awaited nor spawned"),
    ("given to spawn, kept, returned", {
        "screens/home/View.cpp": 'void View::pressed() {\n    spawn(m_printer->print(bytes()), &lcUi);\n'
                                 '    auto job = m_printer->print(bytes());\n}\n'
                                 'QCoro::Task<> View::again() {\n    return m_printer->print(bytes());\n}\n',
    }, True, "0 against the rules"),
    ("a name that is also a plain function", {
        "printing/Timer.cpp": 'void Timer::go() {\n    m_timer.start();\n}\n',
    }, True, "0 against the rules"),
    ("comments and texts do not count", {
        "printing/Doc.cpp": '// never co_await backend->print(std::move(printer))\n'
                            'const char* kText = "co_await p->print(x);";\n',
    }, True, "0 against the rules"),
]


def run(files):
    with tempfile.TemporaryDirectory() as src:
        files = dict(files)
        files["printing/Printer.h"] = TASKS
        write_tree(src, files)
        done = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


if __name__ == "__main__":
    sys.exit(run_cases(CASES, run))
