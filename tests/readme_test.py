#!/usr/bin/env python3
"""Runs every shell session that README.md shows, in tools/try.sh's sandbox.

A session is a fenced block whose lines start with "$ ": each such line is a
command, the lines under it its standard output and error as shown, and a
last line "[status N]" its exit status when that is not 0. The commands run
one after another in one bash, as the README tells them, so a session may
build on the one before. The clock fields of spec ids, the last five hex
digits, differ from run to run and are left out of the comparison.

Usage: readme_test.py BUILD_DIR
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARK = "@@kx-readme@@"
SPEC_ID_CLOCK = re.compile(r"(KxL[A-Za-z0-9_]{10}[0-9A-F]{7})[0-9A-F]{5}")
STATUS = re.compile(r"^\[status (\d+)\]$")


def sessions(text):
    """Yields (line number, command, expected lines, expected status)."""
    in_block = False
    current = None
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("```"):
            if current:
                yield current
            current = None
            in_block = not in_block
            continue
        if not in_block:
            continue
        if line.startswith("$ "):
            if current:
                yield current
            current = [number, line[2:], [], 0]
        elif current:
            status = STATUS.match(line)
            if status:
                current[3] = int(status.group(1))
            else:
                current[2].append(line)


def normal(lines):
    lines = [SPEC_ID_CLOCK.sub(r"\1?????", line.rstrip()) for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def run_all(commands, build_dir):
    script = []
    for index, (_, command, _, _) in enumerate(commands):
        script.append(f"echo '{MARK} {index}'")
        script.append("{ " + command + "\n} 2>&1")
        script.append(f"echo \"{MARK} status $?\"")
    environment = dict(os.environ, KX_BUILD_DIR=build_dir)
    result = subprocess.run([os.path.join(ROOT, "tools/try.sh"), "bash", "-s"],
                            input="\n".join(script) + "\n", capture_output=True,
                            text=True, env=environment, timeout=600, check=False)
    if result.returncode != 0 and MARK not in result.stdout:
        sys.exit(f"the sandbox did not start ({result.returncode}): {result.stderr}")
    outputs = {}
    index = None
    for line in result.stdout.splitlines():
        if line.startswith(MARK + " status "):
            outputs[index][1] = int(line.split()[-1])
        elif line.startswith(MARK + " "):
            index = int(line.split()[-1])
            outputs[index] = [[], None]
        elif index is not None:
            outputs[index][0].append(line)
    return outputs


def main():
    build_dir = sys.argv[1]
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as readme:
        commands = list(sessions(readme.read()))
    if not commands:
        sys.exit("README.md shows no session")
    outputs = run_all(commands, build_dir)
    failures = 0
    for index, (number, command, expected, status) in enumerate(commands):
        got, got_status = outputs.get(index, [[], None])
        if normal(got) != normal(expected) or got_status != status:
            failures += 1
            print(f"README.md:{number}: $ {command}")
            print(f"  expected status {status}, output:")
            print("".join(f"    |{line}\n" for line in normal(expected)), end="")
            print(f"  got status {got_status}, output:")
            print("".join(f"    |{line}\n" for line in normal(got)), end="")
    print(f"README sessions: {len(commands)} commands, {failures} differ")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
