#!/usr/bin/python3
"""Test fixture: packs the build folder's installation with `cpack -G DEB` into --deb-dir."""

import glob
import os
import shutil
import subprocess
import unittest

import package_layout


class BuildDebTest(unittest.TestCase):
    def test_cpack_makes_one_package(self):
        options = package_layout.OPTIONS
        shutil.rmtree(options.deb_dir, ignore_errors=True)
        os.makedirs(options.deb_dir)
        subprocess.run([options.cpack, "-G", "DEB", "--config",
                        os.path.join(options.build_dir, "CPackConfig.cmake"),
                        "-B", options.deb_dir], cwd=options.deb_dir, check=True)
        packages = glob.glob(os.path.join(options.deb_dir, "*.deb"))
        self.assertEqual([os.path.basename(p) for p in packages],
                         [f"{package_layout.EXECUTABLE}_{package_layout.VERSION}_{dpkg_architecture()}.deb"])


def dpkg_architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()


if __name__ == "__main__":
    package_layout.main()
