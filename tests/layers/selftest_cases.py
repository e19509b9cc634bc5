"""The runner both checks' self-tests share: each case writes a small source tree, runs the check on
it and compares the exit status and the output with what the case expects."""
import os


def write_tree(root, files):
    """Writes {path under root: text} into root."""
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def run_cases(cases, run):
    """cases: (name, files, whether the check passes, text its output must contain); run(files)
    gives (exit status, output). Prints a line a case; returns the process's exit status."""
    failed = 0
    for name, files, passes, expected in cases:
        status, output = run(files)
        ok = (status == 0) == passes and expected in output
        print(f"{'PASS' if ok else 'FAIL'}: {name}")
        if not ok:
            failed += 1
            print(f"  exit status {status}, expected {'0' if passes else 'non-zero'}; output:\n{output}")
    return 1 if failed else 0
