#!/usr/bin/env python3
"""The command lines of keyvane, keyvane-kbsim, vhidd and vhidctl as a user meets them:

    check_cli.py BIN_DIR VERSION

--help goes to stdout with exit 0, --version names the program and the build's version,
and a wrong option or argument says what is wrong on stderr with exit 2. No display and no
simulator are needed: every case ends before either is touched.
"""
import os
import re
import subprocess
import sys

# program, arguments, exit code, stream that must match, pattern ({v} is the version)
CASES = [
    ("keyvane", ["--help"], 0, "stdout", r"^Usage: keyvane .*--simulator DIR.*--quit"),
    ("keyvane", ["-h"], 0, "stdout", r"^Usage: keyvane "),
    ("keyvane", ["--version"], 0, "stdout", r"^keyvane {v}\n$"),
    ("keyvane", ["--bogus"], 2, "stderr", r"unknown option --bogus"),
    ("keyvane", ["stray"], 2, "stderr", r"unexpected argument stray"),
    ("keyvane", ["--simulator"], 2, "stderr", r"--simulator needs a folder"),
    ("keyvane", ["--simulator="], 2, "stderr", r"--simulator needs a folder"),
    ("keyvane", ["-platform"], 2, "stderr", r"-platform needs a value"),
    # A wrong option after a good one still stops the program before it starts.
    ("keyvane", ["--quit", "--nope"], 2, "stderr", r"unknown option --nope"),
    ("keyvane-kbsim", ["--help"], 0, "stdout", r"^usage:\n  keyvane-kbsim --simulator DIR"),
    ("keyvane-kbsim", ["--version"], 0, "stdout", r"^keyvane-kbsim {v}\n$"),
    ("keyvane-kbsim", ["--bogus"], 2, "stderr", r"unknown option --bogus"),
    ("keyvane-kbsim", ["--model", "x", "--mode", "0", "--simulator", "/nonexistent"], 2, "stderr",
     r"--model takes a device type"),
    ("keyvane-kbsim", ["--mode", "7"], 2, "stderr", r"--mode takes 0, 1 or 2"),
    ("keyvane-kbsim", ["--model"], 2, "stderr", r"--model needs a value"),
    ("vhidd", ["--help"], 0, "stdout", r"^Usage: vhidd .*--report-log PATH \[--allow-key-log\]"),
    ("vhidd", ["--version"], 0, "stdout", r"^vhidd \(keyvane\) {v}\n$"),
    ("vhidctl", ["--help"], 0, "stdout", r"^Usage: vhidctl .*install"),
    ("vhidctl", ["--version"], 0, "stdout", r"^vhidctl \(keyvane\) {v}\n$"),
]


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: check_cli.py BIN_DIR VERSION\n")
        return 2
    bin_dir, version = argv[1], argv[2]
    env = dict(os.environ)
    env.pop("KEYVANE_SIMULATOR", None)
    env.pop("DISPLAY", None)
    failures = 0
    for program, args, code, stream, pattern in CASES:
        run = subprocess.run([os.path.join(bin_dir, program)] + args, capture_output=True, text=True,
                             env=env, timeout=30)
        text = run.stdout if stream == "stdout" else run.stderr
        other = run.stderr if stream == "stdout" else run.stdout
        wrong = []
        if run.returncode != code:
            wrong.append(f"exit {run.returncode}, expected {code}")
        if not re.search(pattern.format(v=re.escape(version)), text, re.S):
            wrong.append(f"{stream} {text!r} does not match {pattern!r}")
        # Help and version stay off stderr; a usage error says nothing on stdout.
        if other.strip():
            wrong.append(f"unexpected output on the other stream: {other!r}")
        if wrong:
            failures += 1
            print(f"{program} {' '.join(args)}: " + "; ".join(wrong))
    if failures:
        print(f"{failures} of {len(CASES)} command lines misbehave")
    else:
        print(f"all {len(CASES)} command lines behave")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
