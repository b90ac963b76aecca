#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target from the data the client is built from.

Usage: fuzz_seeds.py TARGET SOURCE_DIR CONFORMANCE_DIR OUT_DIR
TARGET is one of: url acl content semver z85 bridge transport. Seeds are generated where the fuzzer runs;
nothing of them is kept in the repository.
"""
import glob
import hashlib
import json
import os
import subprocess
import sys

# FuzzedDataProvider ends a random-length string at a backslash followed by any other byte.
END = b"\\ "
ORIGINS = ["https://korvel.example", "https://portal.korvel.example", "korvel://localhost",
           "null", "http://korvel.example", "https://korvel.example:444",
           "https://korvel.example.evil", "https://user@korvel.example", "korvel://other"]
LABELS = ["main", "Main", "other", ""]


def command_keys(source_dir):
    """Every command key the permission files name, as pages send it."""
    keys = set()
    for path in glob.glob(os.path.join(source_dir, "manifest", "permissions", "*.json")):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        family = data.get("family")
        for command in data.get("commands", []):
            keys.add(f"plugin:{family}|{command}" if family else command)
        for permission in data.get("permissions", []):
            keys.update(permission.get("allow", []))
            keys.update(permission.get("deny", []))
    return sorted(keys)


def acl_seeds(source_dir, _):
    for key in command_keys(source_dir):
        for label in LABELS[:2]:
            for origin in ORIGINS:
                yield END.join(s.encode() for s in (key, label, label, origin))


def content_seeds(source_dir, _):
    public = os.path.join(source_dir, "web", "public")
    for path in glob.glob(os.path.join(public, "**", "*"), recursive=True):
        if os.path.isfile(path):
            key = "/" + os.path.relpath(path, public)
            yield key.encode()
            yield (key + "?v=1#top").encode()
            yield key.replace("/", "%2F").encode()
    for extra in ["/", "", "/missing", "/../index.html", "/a/./b/../index.html", "//index.html",
                  "/%2e%2e/index.html", "/index.html%00", "/%E5%B2%B1"]:
        yield extra.encode()


def semver_seeds(_, __):
    for text in ["1.1.6", "0.0.0", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                 "1.0.0-x.7.z.92", "1.0.0-alpha+001", "1.0.0+20130313144700",
                 "1.0.0-beta+exp.sha.5114f85", "1.0.0+21AF26D3----117B344092BD",
                 "18446744073709551615.0.0", "18446744073709551616.0.0", "01.1.1", "1.2",
                 "1.2.3-01", "1.2.3-", "1.2.3+", "1.2.3-a..b", "v1.2.3", " 1.2.3"]:
        yield text.encode()


def z85_seeds(_, __):
    yield bytes([0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B])  # "HelloWorld"
    yield bytes(4)
    yield bytes([0xFF] * 8)
    yield bytes(range(16))  # an invoke key's worth of entropy
    yield bytes(range(7))


def nested(depth):
    """An object `depth` levels deep, the deepest the bridge takes being 512."""
    return b'{"a":' * (depth - 1) + b"{}" + b"}" * (depth - 1)


def bridge_seeds(source_dir, _):
    # The target reads its choices from the end of the input, last byte first: key (non-zero:
    # this run's key), command from the input (0), origin from the input (0), window "main" (1).
    tail = bytes([1, 0, 0, 1])
    args = [b"", b"{}", b'{"event":"ping","handler":1}', b'{"event":"ping","payload":{"a":1}}',
            b'{"target":{"kind":"Window","label":"main"},"event":"ping"}',
            b'{"title":"t","body":"b","link":"/x"}', b"[1]", b"{", nested(512), nested(513)]
    for key in command_keys(source_dir) + ["plugin:window|set_title", "desktop_versio"]:
        for origin in ORIGINS[:4]:
            for arg in args:
                yield key.encode() + END + origin.encode() + END + arg + tail


def transport_seeds(source_dir, _):
    # The first byte is the size of the pieces the body is handed over in; the fuzz target's
    # own key opens every body that gets past the key's line.
    key = b"0123456789abcdefghij"
    awkward = ["", ".", "..", "a/../b", "%5F", "x?y", "x#y", "desktop_version/", "a\0b", "岱霖"]
    commands = [json.dumps(k, ensure_ascii=escaped).encode()
                for k in command_keys(source_dir) + awkward for escaped in (True, False)]
    commands += [b'"a\\ud800b"', b'"\\udc00"', b'"\\ud83d\\ude00"', b'"\xff"', b'"\xed\xa0\x80"',
                 b'"\xc0\xaf"', b'"\\x41"', b'"a', b"desktop_version", b'"\t"']
    for piece in (1, 7, 255):
        for command in commands:
            for args in (b"{}", b'{"title":"t","body":"b","link":"/x"}', b""):
                yield bytes([piece]) + key + b"\n" + command + b"\n" + args
        for wrong in (b"", b"guess\n", key[:-1] + b"\n", key + b"\r\n", key):
            yield bytes([piece]) + wrong + b'"desktop_version"\n{}'


GENERATORS = {"acl": acl_seeds, "content": content_seeds, "semver": semver_seeds,
              "z85": z85_seeds, "bridge": bridge_seeds, "transport": transport_seeds}


def main():
    target, source_dir, conformance_dir, out_dir = sys.argv[1:5]
    if target == "url":
        script = os.path.join(source_dir, "fuzz", "url", "make_seed_corpus.py")
        subprocess.run([sys.executable, script, conformance_dir, out_dir], check=True)
        return
    os.makedirs(out_dir, exist_ok=True)
    count = 0
    for data in GENERATORS[target](source_dir, conformance_dir):
        with open(os.path.join(out_dir, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)
        count += 1
    print(f"{count} seeds written to {out_dir}")


if __name__ == "__main__":
    main()
