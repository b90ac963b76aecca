#!/usr/bin/env python3
"""Writes one seed file per input of the URL and URL-pattern conformance data.

Usage: make_seed_corpus.py CONFORMANCE_DIR OUT_DIR
The data lives in tests/data/conformance/; the corpus is generated where the fuzzer runs.
"""
import hashlib
import json
import os
import sys


def inputs(conformance_dir):
    with open(os.path.join(conformance_dir, "urltestdata.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            if isinstance(entry, dict):
                yield entry["input"]
                if entry.get("base"):
                    yield entry["base"]
    path = os.path.join(conformance_dir, "urlpatterntestdata.json")
    with open(path, encoding="utf-8", errors="surrogatepass") as f:
        for entry in json.load(f):
            for arg in entry.get("pattern", []) + entry.get("inputs", []):
                if isinstance(arg, str):
                    yield arg


def main():
    conformance_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    count = 0
    for text in inputs(conformance_dir):
        data = text.encode("utf-8", errors="surrogatepass")
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        count += 1
    print(f"{count} seeds written to {out_dir}")


if __name__ == "__main__":
    main()
