#!/usr/bin/env python3
"""Fails when a coroutine call breaks the rules HACKING.md gives for QCoro tasks.

1. A task is started, then awaited: two steps. `co_await f(...)`, `co_await obj->f(...)` and
   `co_await [...](...) -> QCoro::Task<> {...}(...)` await a task made in the same expression,
   whose arguments and temporaries g++ 12 may destroy twice (a lambda built inside a `co_await`
   is destroyed twice by g++ 12.2). `co_await std::move(task)` and `co_await name` are the
   allowed forms; `co_await qCoro(object, ...)` waits for a Qt object, not for a task, and is
   allowed too.
2. A task nobody awaits goes through `spawn`: a statement that only calls a function returning
   `QCoro::Task` (or calls a coroutine lambda on the spot) throws the task's exception away.
   The task-returning functions are found by their declarations under SRC_DIR; a name that is
   also declared with another return type is left out of this rule.

Usage: check_coroutines.py SRC_DIR     (exit status 0 when no call breaks a rule)
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

AWAIT = re.compile(r"\bco_await\s+")
ALLOWED_OPERAND = re.compile(r"(std::move\s*\(|qCoro\s*\()")
CALL_OPERAND = re.compile(r"(\[|[A-Za-z_][\w:]*(\s*(->|\.)\s*[A-Za-z_]\w*)*\s*(<[^;()]*>)?\s*\()")

DECLARATION = re.compile(
    r"^\s*(?:(?:virtual|static|inline|constexpr|friend|\[\[nodiscard\]\])\s+)*"
    r"(?P<type>(?:const\s+)?[\w:]+(?:\s*<[^;(){}]*>)?[\s*&]*)\s+(?:[\w:]+::)?(?P<name>~?[A-Za-z_]\w*)\s*\(")
NOT_TYPES = {"return", "co_return", "co_await", "else", "new", "delete", "throw", "case", "goto", "using"}
STATEMENT_CALL = re.compile(r"^\s*(?:[A-Za-z_][\w:]*\s*(?:->|\.)\s*)*(?P<name>[A-Za-z_]\w*)\s*\((?P<rest>.*)\)\s*;\s*$")
LAMBDA_CALLED = re.compile(r"^\s*\[[^\]]*\]\s*\([^)]*\)[^{;]*->\s*QCoro::Task\b.*\}\s*\([^;]*\)\s*;\s*$")


def sources(src_dir):
    for root, _, files in os.walk(src_dir):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(root, name)


def code_lines(path):
    """The file's lines with // comments and string literals blanked."""
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
            line = line.split("//", 1)[0]
            yield number, line


def task_functions(src_dir):
    """Names declared only with a QCoro::Task return type."""
    kinds = {}
    for path in sources(src_dir):
        for _, line in code_lines(path):
            found = DECLARATION.match(line)
            if not found or found.group("type").strip() in NOT_TYPES:
                continue
            kinds.setdefault(found.group("name"), set()).add("QCoro::Task" in found.group("type"))
    return {name for name, task in kinds.items() if task == {True}}


def problems_in(src_dir):
    """Returns (number of co_await expressions checked, list of problems as text)."""
    tasks = task_functions(src_dir)
    checked = 0
    problems = []
    for path in sources(src_dir):
        for number, line in code_lines(path):
            where = f"{path}:{number}"
            called_lambda = LAMBDA_CALLED.match(line) is not None
            for found in AWAIT.finditer(line):
                if called_lambda:
                    checked += 1
                    continue  # told below as the lambda's fault
                checked += 1
                operand = line[found.end():]
                if ALLOWED_OPERAND.match(operand):
                    continue
                if CALL_OPERAND.match(operand):
                    problems.append(f"{where}: a task awaited in the expression that makes it: {line.strip()}")
            if LAMBDA_CALLED.match(line):
                problems.append(f"{where}: a coroutine lambda's task is neither awaited nor spawned: {line.strip()}")
                continue
            if "co_await" in line or "spawn(" in line or "return" in line:
                continue
            call = STATEMENT_CALL.match(line)
            if call and call.group("name") in tasks and "=" not in line.split("(", 1)[0]:
                problems.append(f"{where}: a task is neither awaited nor spawned: {line.strip()}")
    return checked, problems


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    checked, problems = problems_in(argv[1])
    for problem in problems:
        print(problem)
    print(f"{checked} co_await expressions checked, {len(problems)} against the rules")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
