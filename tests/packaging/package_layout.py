"""What an installation of the client must hold, and the checks shared by the packaging tests.

Every test gets the build's facts on its command line (see CMakeLists.txt) and works in a
temporary folder of its own, so the tests can run in parallel.
"""

import argparse
import json
import os
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

# The build's identity, from identity.json in the build folder; set by main().
PRODUCT_NAME = None
EXECUTABLE = None
VERSION = None
DESCRIPTION = None
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_COLOUR_RGBA = 6


def parse_options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--desktop-entry", required=True, help="the entry configured by CMake")
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--icon-sizes", required=True, help="pixel sizes, such as 16,32")
    parser.add_argument("--deb-dir", help="where the package fixture leaves the .deb")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cpack", default="cpack")
    options, rest = parser.parse_known_args()
    options.icon_sizes = [int(size) for size in options.icon_sizes.split(",") if size]
    sys.argv[1:] = rest
    return options


OPTIONS = None


def main():
    global OPTIONS, PRODUCT_NAME, EXECUTABLE, VERSION, DESCRIPTION
    OPTIONS = parse_options()
    with open(os.path.join(OPTIONS.build_dir, "identity.json"), encoding="utf-8") as source:
        identity = json.load(source)
    PRODUCT_NAME, EXECUTABLE = identity["product_name"], identity["executable"]
    VERSION, DESCRIPTION = identity["version"], identity["description"]
    unittest.main()


def validate_desktop_entry(path):
    """(exit status, output) of the system's desktop-file-validate on the file at `path`."""
    result = subprocess.run(["desktop-file-validate", "--no-hints", path],
                            capture_output=True, text=True)
    return result.returncode, (result.stdout + result.stderr).strip()


def scratch_folder(testcase, name):
    folder = tempfile.mkdtemp(prefix=f"korvel-{name}-")
    testcase.addCleanup(subprocess.run, ["rm", "-rf", "--one-file-system", folder])
    return folder


def expected_files(app_id, sizes):
    """Paths below the installation root (prefix /usr) of every file the client installs."""
    files = {
        f"usr/bin/{EXECUTABLE}",
        f"usr/share/applications/{app_id}.desktop",
        f"usr/share/icons/hicolor/scalable/apps/{app_id}.svg",
    }
    files.update(f"usr/share/icons/hicolor/{n}x{n}/apps/{app_id}.png" for n in sizes)
    return files


def files_below(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def read_desktop_entry(path):
    """The keys of the [Desktop Entry] group (localised keys and other groups are left out)."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                keys[key.strip()] = value.strip()
    return keys


def png_header(path):
    """(width, height, colour type) from a PNG file's IHDR chunk."""
    with open(path, "rb") as png:
        head = png.read(26)
    if head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        return None
    width, height = struct.unpack(">II", head[16:24])
    return width, height, head[25]


def runpath_entries(binary):
    dynamic = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True,
                             check=True).stdout
    return [line for line in dynamic.splitlines() if "(RUNPATH)" in line or "(RPATH)" in line]


class InstalledTreeChecks:
    """Mixed into a TestCase: asserts that `root` holds exactly the installed client."""

    def check_installed_tree(self, root):
        options = OPTIONS
        app_id = options.app_id
        self.assertEqual(files_below(root), expected_files(app_id, options.icon_sizes))
        self.check_program(os.path.join(root, "usr/bin", EXECUTABLE), options.build_dir)
        self.check_icons(root, app_id, options)
        installed_entry = os.path.join(root, f"usr/share/applications/{app_id}.desktop")
        with open(installed_entry, "rb") as installed, open(options.desktop_entry, "rb") as made:
            self.assertEqual(installed.read(), made.read(), "the installed entry is the built one")
        self.check_entry_names_installed_files(root, read_desktop_entry(installed_entry), app_id)
        status, output = validate_desktop_entry(installed_entry)
        self.assertEqual((status, output), (0, ""), "the shipped entry passes the system validator")

    def check_program(self, program, build_dir):
        mode = os.stat(program).st_mode
        self.assertTrue(mode & stat.S_IXUSR and mode & stat.S_IXOTH, "the program is executable")
        with open(program, "rb") as binary:
            self.assertEqual(binary.read(4), b"\x7fELF")
        for entry in runpath_entries(program):
            self.assertNotIn(os.path.realpath(build_dir), entry,
                             "the installed program must not load libraries from the build folder")

    def check_icons(self, root, app_id, options):
        for size in options.icon_sizes:
            png = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/{app_id}.png")
            with self.subTest(size=size):
                self.assertEqual(png_header(png), (size, size, PNG_COLOUR_RGBA))
        svg = os.path.join(root, f"usr/share/icons/hicolor/scalable/apps/{app_id}.svg")
        with open(svg, "rb") as installed, \
                open(os.path.join(options.source_dir, "icons/app-tile.svg"), "rb") as tile:
            self.assertEqual(installed.read(), tile.read(), "the scalable icon is the app tile")

    def check_entry_names_installed_files(self, root, entry, app_id):
        self.assertEqual(entry.get("Name"), PRODUCT_NAME)
        self.assertEqual(entry.get("Icon"), app_id)
        self.assertEqual(entry.get("StartupWMClass"), app_id)
        self.assertEqual(entry.get("X-GNOME-SingleWindow"), "true")
        program = entry.get("Exec", "").split(" ")[0]
        self.assertTrue(os.path.isfile(os.path.join(root, "usr/bin", program)),
                        f"Exec names {program!r}, which the package must put on PATH")
