#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

"""Checks the relative links of the project's Markdown documents.

Every link [text](target) of a tracked .md file whose target has no scheme
(http:, mailto:, ...) must name a file or folder of the checkout, relative
to the document, and every #anchor, alone or after a .md file, must be a
heading of that document, spelt as the forge spells it (lower case, blanks
as "-", punctuation other than "-" and "_" dropped; a repeated heading gets
"-1", "-2", ...). Links inside code (indented blocks, fenced blocks, `code`
spans) are text, not links.

    python3 tools/check_links.py [FILE.md...]   (default: every tracked .md)
"""

import os
import re
import subprocess
import sys

LINK = re.compile(r"\[(?:[^\]\\]|\\.)*\]\(([^()\s]*)(?:\s+\"[^\"]*\")?\)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def prose_lines(text):
    """The lines of TEXT outside code blocks: number, line, line with its
    code spans blanked."""
    fence = None
    previous_blank = True
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.lstrip()
        marker = re.match(r"^(```+|~~~+)", stripped)
        if fence:
            if marker and marker.group(1)[0] == fence[0] and len(marker.group(1)) >= len(fence):
                fence = None
            previous_blank = False
            continue
        if marker:
            fence = marker.group(1)
            continue
        # An indented block starts after a blank line; an indented line
        # inside a list item (after a non-blank line) is prose.
        if line.startswith("    ") and previous_blank:
            continue
        previous_blank = not line.strip()
        yield number, line, re.sub(r"`+[^`]*`+", "", line)


def slug(heading):
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        found = set()
        counts = {}
        with open(path, encoding="utf-8") as file:
            for _, line, _ in prose_lines(file.read()):
                match = HEADING.match(line)
                if not match:
                    continue
                base = slug(match.group(2))
                count = counts.get(base, 0)
                counts[base] = count + 1
                found.add(base if count == 0 else f"{base}-{count}")
        cache[path] = found
    return cache[path]


def check(document):
    faults = []
    with open(document, encoding="utf-8") as file:
        text = file.read()
    for number, _, line in prose_lines(text):
        for match in LINK.finditer(line):
            target = match.group(1)
            if not target or SCHEME.match(target):
                continue
            path, _, anchor = target.partition("#")
            where = f"{document}:{number}: {target}"
            resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
            if not os.path.exists(resolved):
                faults.append(f"{where}: no file {resolved}")
                continue
            if anchor and (not resolved.endswith(".md") or anchor not in anchors(resolved)):
                faults.append(f"{where}: no heading #{anchor} in {resolved}")
    return faults


def main(arguments):
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    documents = arguments or subprocess.run(
        ["git", "ls-files", "*.md"], check=True, capture_output=True, text=True).stdout.split()
    faults = [fault for document in documents for fault in check(document)]
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_links: {len(faults)} broken links", file=sys.stderr)
        return 1
    print(f"check_links: ok ({len(documents)} documents)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
