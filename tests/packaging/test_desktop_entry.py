#!/usr/bin/python3
"""The desktop entry that the build ships passes the system's desktop-file-validate, warnings
included, as it is: the package is built for the distribution it is built on."""

import unittest

import package_layout


class DesktopEntryTest(unittest.TestCase):
    def test_entry_is_valid(self):
        status, output = package_layout.validate_desktop_entry(package_layout.OPTIONS.desktop_entry)
        self.assertEqual((status, output), (0, ""), output)


if __name__ == "__main__":
    package_layout.main()
