#!/usr/bin/env python3
"""Checks every folder's #include lines against HACKING.md's folder picture.

The picture, the fenced block after "Which folder builds on which", gives
one line per C++ folder: the folder, "->", and the folders whose headers it
may include, separated by commas ("libcups, ..." and other words that end
in no "/" name no folder). A folder's tests (*_test.cc, test_*.h) may
include the black-box harness in tests/ too.

The check fails when a folder that holds C++ sources has no line, when a
file includes a folder its line does not give, and when a line gives a
folder that none of its files includes: the picture says what is.

Usage: folder_includes_test.py SOURCE_DIR
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.MULTILINE)
HARNESS = "tests"


def read_picture(hacking):
    """The picture's lines: {folder: set of folders it may include}."""
    text = hacking.read_text(encoding="utf-8")
    start = text.find("Which folder builds on which")
    if start < 0:
        sys.exit("HACKING.md: no section 'Which folder builds on which'")
    block = re.search(r"```\n(.*?)```", text[start:], re.DOTALL)
    if block is None:
        sys.exit("HACKING.md: no picture after 'Which folder builds on which'")
    picture = {}
    for line in block.group(1).splitlines():
        if not line.strip():
            continue
        left, arrow, right = line.partition("->")
        folder = left.strip()
        if not arrow or not folder.endswith("/"):
            sys.exit(f"HACKING.md: picture line is no 'folder/ -> folders': {line!r}")
        if folder[:-1] in picture:
            sys.exit(f"HACKING.md: {folder} has two lines in the picture")
        words = [word.strip() for word in right.split(",")]
        picture[folder[:-1]] = {word[:-1] for word in words if word.endswith("/")}
    return picture


def is_test(path):
    return path.name.endswith("_test.cc") or path.name.startswith("test_")


def main():
    root = pathlib.Path(sys.argv[1])
    picture = read_picture(root / "HACKING.md")
    faults = []
    checked = 0
    used = {folder: set() for folder in picture}
    folders = sorted({path.parent.name for path in root.glob("*/*.cc")} |
                     {path.parent.name for path in root.glob("*/*.h")})
    for folder in folders:
        # The harness, and a build folder inside the source tree.
        if folder == HARNESS or (root / folder / "CMakeCache.txt").exists():
            continue
        if folder not in picture:
            faults.append(f"{folder}/ holds C++ sources but has no line in HACKING.md's picture")
            continue
        checked += 1
        for path in sorted((root / folder).glob("*.[ch]*")):
            if path.suffix not in (".cc", ".h"):
                continue
            for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if included == folder:
                    continue
                if included == HARNESS and is_test(path):
                    continue
                if included in picture[folder]:
                    used[folder].add(included)
                    continue
                faults.append(f"{folder}/{path.name} includes {included}/, "
                              f"which HACKING.md's picture does not give {folder}/")
    for folder, allowed in sorted(picture.items()):
        if not (root / folder).is_dir():
            faults.append(f"HACKING.md's picture names {folder}/, which does not exist")
            continue
        for unused in sorted(allowed - used[folder]):
            faults.append(f"HACKING.md's picture gives {folder}/ -> {unused}/, "
                          f"but no file of {folder}/ includes it")
    for fault in faults:
        print(fault)
    print(f"{checked} folders checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
