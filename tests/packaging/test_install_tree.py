#!/usr/bin/python3
"""`cmake --install` puts the program, the desktop entry and the themed icons in place."""

import os
import subprocess
import unittest

import package_layout
from package_layout import InstalledTreeChecks, scratch_folder


class InstallTreeTest(InstalledTreeChecks, unittest.TestCase):
    def test_install_into_a_scratch_root(self):
        options = package_layout.OPTIONS
        root = scratch_folder(self, "install")
        env = dict(os.environ, DESTDIR=root)
        subprocess.run([options.cmake, "--install", options.build_dir, "--prefix", "/usr"],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        self.check_installed_tree(root)


if __name__ == "__main__":
    package_layout.main()
