#!/usr/bin/python3
"""Renders the stand-in web build's images from the SVG sources beside this script.

The outputs are committed in web/public/ (they are web assets); run this again after editing a
source. Needs rsvg-convert (librsvg2-bin) and python3-gi with GdkPixbuf.
"""
import pathlib
import struct
import subprocess
import tempfile

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

ART = pathlib.Path(__file__).resolve().parent
PUBLIC = ART.parent / "public"
ICO_SIZES = (16, 24, 32, 48, 64, 128)


def render(svg: pathlib.Path, size: int, out: pathlib.Path) -> None:
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), str(svg), "-o", str(out)],
                   check=True)


def render_bytes(svg: pathlib.Path, size: int) -> bytes:
    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / "out.png"
        render(svg, size, out)
        return out.read_bytes()


def render_rgb(svg: pathlib.Path, size: int, out: pathlib.Path) -> None:
    """A PNG without an alpha channel: the picture flattened onto white."""
    with tempfile.TemporaryDirectory() as tmp:
        rgba_path = pathlib.Path(tmp) / "rgba.png"
        render(svg, size, rgba_path)
        rgba = GdkPixbuf.Pixbuf.new_from_file(str(rgba_path))
        rgb = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, size, size)
        rgb.fill(0xFFFFFFFF)
        rgba.composite(rgb, 0, 0, size, size, 0, 0, 1, 1, GdkPixbuf.InterpType.NEAREST, 255)
        rgb.savev(str(out), "png", ["compression"], ["9"])


def ico_of_pngs(images: list[tuple[int, bytes]]) -> bytes:
    """An icon file whose every image is a stored PNG (allowed since Windows Vista)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, png in images:
        side = 0 if size >= 256 else size  # 0 means 256 in the directory entry
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + directory + b"".join(png for _, png in images)


def main() -> None:
    emblem = ART / "emblem.svg"
    for name, size in (("favicon-16.png", 16), ("favicon-32.png", 32),
                       ("apple-touch-icon.png", 180), ("icon-192.png", 192),
                       ("icon-512.png", 512)):
        render(emblem, size, PUBLIC / name)
    ico = ico_of_pngs([(size, render_bytes(emblem, size)) for size in ICO_SIZES])
    (PUBLIC / "favicon.ico").write_bytes(ico)
    brand = PUBLIC / "brand"
    render_rgb(ART / "brand.svg", 1000, brand / "korvel.png")
    (brand / "korvel-app.png").write_bytes((brand / "korvel.png").read_bytes())


if __name__ == "__main__":
    main()
