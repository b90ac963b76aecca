#!/usr/bin/env python3
"""Update download throughput and peak memory on loopback.

Serves one package (1 GiB by default) from tests/update/update_server.py over HTTPS and fetches
it three ways:
  korvel     korvel_update_bench: download + SHA-256 + progress events, into TMPDIR
  curl-null  curl -o /dev/null (transfer alone, the ceiling)
  curl+sum   curl -o FILE, then sha256sum FILE (the two-pass way)

  bench/update/run_bench.py --binary BUILD/bench/update/korvel_update_bench [--size BYTES]
                            [--runs N] [--json FILE]
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the server module is imported from the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "update"))
import update_server  # noqa: E402


def high_water_kib(pid):
    """The process's peak resident set so far (VmHWM), 0 once it is gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_measured(command, env=None):
    """Runs command; returns (seconds, peak RSS KiB, stdout).

    The peak is sampled from /proc while the child runs: the rusage of a child forked from this
    interpreter would count the interpreter's own pages from before the exec.
    """
    start = time.monotonic()
    with tempfile.TemporaryFile() as output:
        child = subprocess.Popen(command, stdout=output, env=env)
        peak = 0
        while True:
            # Reads before reaping, so the last sample is taken from a still present process.
            peak = max(peak, high_water_kib(child.pid))
            if child.poll() is not None:
                break
            time.sleep(0.005)
        seconds = time.monotonic() - start
        output.seek(0)
        text = output.read()
    if child.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), text.decode(errors="replace")))
    return seconds, peak, text


def expected_digest(size):
    digest = hashlib.sha256()
    for piece in update_server.body_bytes(0, size):
        digest.update(piece)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--size", type=int, default=1 << 30)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", help="also write every run's figures to this file")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="korvel-update-bench-") as folder:
        server = subprocess.Popen([sys.executable, update_server.__file__, "--dir", folder],
                                  stdout=subprocess.PIPE)
        try:
            ready = json.loads(server.stdout.readline())
            url = "https://localhost:%d/file?size=%d" % (ready["https"], options.size)
            ca = ready["ca"]
            digest = expected_digest(options.size)
            package = os.path.join(folder, "download.bin")
            env = dict(os.environ, TMPDIR=folder)
            curl = ["curl", "-sS", "--cacert", ca, url]
            rows = {"korvel": [], "curl-null": [], "curl+sum": []}
            for _ in range(options.runs):
                seconds, rss, out = run_measured([options.binary, url, digest, ca], env)
                report = json.loads(out)
                if not report["ok"]:
                    sys.exit("korvel_update_bench: " + report["text"])
                rss = max(rss, report["peak_rss_kib"])
                rows["korvel"].append((seconds, rss, report["events"]))
                seconds, rss, _ = run_measured(curl + ["-o", "/dev/null"])
                rows["curl-null"].append((seconds, rss, None))
                s1, rss1, _ = run_measured(curl + ["-o", package])
                s2, rss2, out = run_measured(["sha256sum", package])
                if out.split()[0].decode() != digest:
                    sys.exit("sha256sum disagrees")
                os.unlink(package)
                rows["curl+sum"].append((s1 + s2, max(rss1, rss2), None))
        finally:
            server.terminate()
            server.wait()

    if options.json:
        with open(options.json, "w") as out:
            json.dump({"bytes": options.size,
                       "runs": {name: [{"seconds": r[0], "peak_rss_kib": r[1], "events": r[2]}
                                       for r in runs] for name, runs in rows.items()}}, out)
    mib = options.size / (1 << 20)
    print("%-10s %10s %12s %14s %10s" % ("way", "best s", "MiB/s", "peak RSS KiB", "events"))
    for name, runs in rows.items():
        best = min(runs, key=lambda r: r[0])
        events = "" if best[2] is None else str(best[2])
        print("%-10s %10.2f %12.0f %14d %10s" % (name, best[0], mib / best[0], best[1], events))


if __name__ == "__main__":
    main()
