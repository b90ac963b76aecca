#!/usr/bin/python3
"""The desktop entry passes desktop-file-validate, warnings included."""

import os
import subprocess
import unittest

import package_layout
from package_layout import scratch_folder

# Keys that version 1.5 of the Desktop Entry format added. Debian 12's validator knows only 1.4
# and rejects them as unknown, so with that validator the rest of the entry is checked as 1.4.
FORMAT_1_5_KEYS = ("SingleMainWindow", "PrefersNonDefaultGPU")
PROBE_1_5 = "[Desktop Entry]\nType=Application\nVersion=1.5\nName=probe\nExec=true\n" \
            "SingleMainWindow=true\n"


def validate(path):
    result = subprocess.run(["desktop-file-validate", "--no-hints", path],
                            capture_output=True, text=True)
    return result.returncode, (result.stdout + result.stderr).strip()


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def as_format_1_4(text):
    lines = []
    for line in text.splitlines():
        key = line.split("=", 1)[0].strip()
        if key in FORMAT_1_5_KEYS:
            continue
        lines.append("Version=1.4" if key == "Version" else line)
    return "\n".join(lines) + "\n"


class DesktopEntryTest(unittest.TestCase):
    def test_entry_is_valid(self):
        folder = scratch_folder(self, "entry")
        entry = package_layout.OPTIONS.desktop_entry
        with open(entry, encoding="utf-8") as made:
            text = made.read()
        self.assertIn("\nVersion=1.5\n", text, "the entry declares the format that it uses")
        probe_status, _ = validate(write(folder, "probe.desktop", PROBE_1_5))
        if probe_status != 0:
            entry = write(folder, os.path.basename(entry), as_format_1_4(text))
        status, output = validate(entry)
        self.assertEqual((status, output), (0, ""), output)


if __name__ == "__main__":
    package_layout.main()
