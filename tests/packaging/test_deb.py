#!/usr/bin/python3
"""The Debian package: its control fields, and every file in place once it is unpacked."""

import glob
import os
import subprocess
import unittest

import package_layout
from build_deb import dpkg_architecture
from package_layout import InstalledTreeChecks, scratch_folder


def the_package():
    packages = glob.glob(os.path.join(package_layout.OPTIONS.deb_dir, "*.deb"))
    if len(packages) != 1:
        raise AssertionError(f"expected one package from the fixture, found {packages}")
    return packages[0]


def control_field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                          check=True).stdout.rstrip("\n")


def depended_packages(depends):
    """Package names of a Depends field, version constraints and alternatives flattened."""
    names = set()
    for clause in depends.split(","):
        for alternative in clause.split("|"):
            names.add(alternative.strip().split(" ")[0])
    names.discard("")
    return names


class DebTest(InstalledTreeChecks, unittest.TestCase):
    def test_control_fields(self):
        deb = the_package()
        expected = {
            "Package": package_layout.EXECUTABLE,
            "Version": package_layout.VERSION,
            "Architecture": dpkg_architecture(),
            "Maintainer": "KORVEL <desktop@korvel.example>",
            "Section": "net",
            "Priority": "optional",
        }
        for name, value in expected.items():
            with self.subTest(field=name):
                self.assertEqual(control_field(deb, name), value)
        description = control_field(deb, "Description").splitlines()
        self.assertEqual(description[0], package_layout.DESCRIPTION, "the synopsis line")

    def test_depends_come_from_the_linked_libraries(self):
        depends = depended_packages(control_field(the_package(), "Depends"))
        # The libraries the program links directly; dpkg-shlibdeps maps each to its package.
        for library_package in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libayatana-appindicator3-1",
                                "libcurl4", "libssl3", "libc6"):
            with self.subTest(package=library_package):
                self.assertIn(library_package, depends)
        self.assertFalse({name for name in depends if name.endswith("-dev")},
                         "a run-time package must not pull in development packages")

    def test_unpacked_files_are_in_place(self):
        root = scratch_folder(self, "deb-root")
        subprocess.run(["dpkg-deb", "-x", the_package(), root], check=True)
        self.check_installed_tree(root)

    def test_files_are_owned_by_root_with_plain_modes(self):
        listing = subprocess.run(["dpkg-deb", "-c", the_package()], capture_output=True,
                                 text=True, check=True).stdout.splitlines()
        self.assertTrue(listing)
        for line in listing:
            mode, owner, *_, path = line.split()
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                if mode.startswith("d") or path == f"./usr/bin/{package_layout.EXECUTABLE}":
                    self.assertEqual(mode[1:], "rwxr-xr-x")
                else:
                    self.assertEqual(mode, "-rw-r--r--")


if __name__ == "__main__":
    package_layout.main()
