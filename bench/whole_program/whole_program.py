#!/usr/bin/python3
"""Start-up, memory, bridge round trips, content fetches and the update through the window, of
the client against the bare engine (bench/baseline), in the end-to-end tests' private network
and desktop.

Both programs open https://portal.korvel.example/ (the client because its portal address is
that, the baseline because it is told so) and get the same page (bench_page.py). Each launch:
  1. start-up: from just before the process is started to the page's load event;
  2. memory: the process tree's PSS and the program's own RSS, after a short settle;
  3. bridge and content: the page's own timings of round trips and fetches;
  4. in the client only: bridge calls at a user's pace while idle, then install_desktop_update
     of one package from dl.korvel.example, once with the page listening to every progress
     event and once with no listener (the order flips every round), with the same paced calls
     alongside. After each of the client's full launches, `curl -o /dev/null` fetches the same
     package from the same server.
Launches alternate between the two programs, and the first of each is a warm-up. Needs root
(network and mount namespaces), like the end-to-end tests.

  whole_program.py --client BUILD/korvel-desktop --baseline BUILD/bench/baseline/korvel_bench_baseline
                   --content-key /assets/x.js --content-file BUILD/dist/assets/x.js
                   [--runs 5] [--startup-runs 10] [--update-size BYTES] [--json OUT]
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "update"))
sys.path.insert(0, HERE)
from harness import https_server, identity, netns, procs, session, tls  # noqa: E402
from harness.client import user_environment  # noqa: E402

import bench_page  # noqa: E402
import proc_memory  # noqa: E402
import update_server  # noqa: E402

VERSION = None  # the built client's, read from its identity.json at start
SETTLE_SECONDS = 1.5
PACKAGE_HOST = "dl.korvel.example"
# The installer cannot start on this system (the package is no program here): every update
# call of the benchmark ends so, after its "installing" event, and the client runs on.
START_FAILED = "无法启动安装程序："
UPDATE_MODES = ("listening", "silent")


class Plan:
    """The /bench/plan answer, held back until the driver releases it."""

    def __init__(self):
        self._lock = threading.Lock()
        self._go = threading.Event()
        self._body = {}

    def arm(self, body):
        with self._lock:
            self._body = body
            self._go.clear()

    def release(self):
        self._go.set()

    def __call__(self, request):
        if not self._go.wait(120):
            return https_server.Response(status=503, content_type="text/plain")
        with self._lock:
            body = json.dumps(self._body).encode()
        return https_server.Response(body=body, content_type="application/json")


def set_up_network(folder):
    netns.bring_up_loopback()
    pki = tls.make_server_pki(os.path.join(folder, "pki"), [*netns.TEST_HOSTS, "127.0.0.1"])
    netns.install_hosts(folder)
    netns.install_trust(pki.ca_cert)
    return https_server.TestServer(pki, tls_ports=(443,)).start(), pki


class PackageServer:
    """package_server.py in a process of its own; url() names a package of `size` bytes."""

    def __init__(self, pki, folder):
        self._process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "package_server.py"), "--cert", pki.server_cert,
             "--key", pki.server_key, "--log", os.path.join(folder, "package-requests.log")],
            stdout=subprocess.PIPE)
        self.port = json.loads(self._process.stdout.readline())["port"]

    def url(self, size):
        return f"https://{PACKAGE_HOST}:{self.port}/file?size={size}"

    def stop(self):
        self._process.terminate()
        self._process.wait()


def package_digest(size):
    digest = hashlib.sha256()
    for piece in update_server.body_bytes(0, size):
        digest.update(piece)
    return digest.hexdigest()


def curl_seconds(url):
    """`curl -o /dev/null` of the package: the transfer alone, through the same trust."""
    start = time.monotonic()
    subprocess.run(["curl", "-sS", "--fail", "-o", "/dev/null", url], check=True)
    return time.monotonic() - start


def check_update(figures, size):
    """Exits when an update call of the page did not go as the benchmark needs it to."""
    for mode, run in figures.get("update", {}).items():
        answer = run["answer"]
        if answer["ok"] or not answer["error"].startswith(START_FAILED):
            sys.exit(f"update {mode}: the call should fail to start the installer, got {answer}")
        if mode == "listening" and (not run["ordered"] or run["last_downloaded"] != size):
            sys.exit(f"update {mode}: progress events out of order or short: {run}")


def launch_once(server, plan, desktop, folder, argv, content_url, options, full=True,
                update=None):
    """One measured launch; returns its figures (start-up and memory only unless full)."""
    server.reset()
    server.route("/", https_server.html(bench_page.page(), headers=bench_page.ISOLATION_HEADERS),
                 host=session.PORTAL_HOST)
    server.route(bench_page.PLAN_PATH, plan)
    if full:
        plan.arm({"expect": VERSION, "warmup": options.warmup_calls,
                  "sequential": options.sequential, "at_once": options.at_once,
                  "content_url": content_url, "content_bytes": options.content_bytes,
                  "content_fetches": options.content_fetches, "update": update})
    else:  # start-up and memory only
        plan.arm({"expect": VERSION, "warmup": 0, "sequential": 0, "at_once": 0,
                  "content_url": None})
    env = user_environment(folder, desktop.display.name, desktop.bus.address)
    with open(os.path.join(folder, "out.log"), "wb") as log:
        started_at = time.time()
        process = procs.spawn(argv, env=env, cwd=env["HOME"], stdout=log, stderr=log)
    try:
        startup = server.wait_report("startup", timeout=60)
        startup_ms = startup["at_ms"] - started_at * 1000.0
        time.sleep(SETTLE_SECONDS)
        memory = proc_memory.snapshot(process.pid)
        plan.release()
        figures = server.wait_report("figures", timeout=600)
    except Exception:
        with open(os.path.join(folder, "out.log"), "rb") as log:
            sys.stderr.write(log.read().decode("utf-8", "replace")[-3000:])
        raise
    finally:
        procs.end(process)
    return {"startup_ms": startup_ms, "memory": memory, **figures}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--content-key", required=True, help="path of the script in the table")
    parser.add_argument("--content-file", required=True, help="the same script's bytes")
    parser.add_argument("--runs", type=int, default=5, help="rounds with every measure")
    parser.add_argument("--startup-runs", type=int, default=10,
                        help="further rounds of start-up and memory only")
    parser.add_argument("--sequential", type=int, default=10000)
    parser.add_argument("--at-once", type=int, default=1000)
    parser.add_argument("--warmup-calls", type=int, default=500)
    parser.add_argument("--content-fetches", type=int, default=1000)
    parser.add_argument("--update-size", type=int, default=1 << 30,
                        help="bytes of the update package; 0 leaves the update out")
    parser.add_argument("--idle-ms", type=int, default=3000,
                        help="how long the paced bridge calls run with nothing else going on")
    parser.add_argument("--interval-ms", type=int, default=50,
                        help="pause between two paced bridge calls")
    parser.add_argument("--json", help="write every launch's figures here")
    options = parser.parse_args()
    global VERSION
    VERSION = identity.load(identity.path_beside(options.client))["version"]
    options.client = os.path.abspath(options.client)
    options.baseline = os.path.abspath(options.baseline)
    options.content_file = os.path.abspath(options.content_file)
    options.content_bytes = os.path.getsize(options.content_file)
    netns.reexec_inside()

    folder = tempfile.mkdtemp(prefix="korvel-bench-")
    programs = {
        "ours": ([options.client], "korvel://localhost" + options.content_key),
        "baseline": ([options.baseline, session.PORTAL_URL, options.content_file],
                     "bench-echo://localhost/content"),
    }
    results = {name: [] for name in programs}
    results["startup_only"] = {name: [] for name in programs}
    results["curl_null_seconds"] = []
    results["update_bytes"] = options.update_size
    server = packages = None
    try:
        server, pki = set_up_network(folder)
        update = None
        if options.update_size > 0:
            packages = PackageServer(pki, folder)
            update = {"url": packages.url(options.update_size),
                      "sha256": package_digest(options.update_size),
                      "idle_ms": options.idle_ms, "interval_ms": options.interval_ms}
        desktop = session.Desktop(os.path.join(folder, "desktop"))
        plan = Plan()
        try:
            for run in range(options.runs + 1 + options.startup_runs):
                full = run <= options.runs
                # Alternating which goes first keeps a slow drift of the machine from favouring one.
                order = list(programs) if run % 2 == 0 else list(reversed(programs))
                for name in order:
                    argv, content_url = programs[name]
                    launch_folder = os.path.join(folder, f"{name}-{run}")
                    with_update = update if (full and name == "ours" and update) else None
                    if with_update:
                        modes = UPDATE_MODES if run % 2 == 0 else UPDATE_MODES[::-1]
                        with_update = {**with_update, "order": list(modes)}
                    figures = launch_once(server, plan, desktop, launch_folder, argv, content_url,
                                          options, full, with_update)
                    # The package the update left behind is as large as the package.
                    shutil.rmtree(launch_folder, ignore_errors=True)
                    if figures["ours"] != (name == "ours"):
                        sys.exit(f"{name}: the page saw the wrong program")
                    check_update(figures, options.update_size)
                    curl = curl_seconds(update["url"]) if with_update else None
                    if run == 0:
                        pass  # the first round warms caches up
                    elif full:
                        results[name].append(figures)
                        if curl is not None:
                            results["curl_null_seconds"].append(curl)
                    else:
                        results["startup_only"][name].append(figures)
                    print(f"run {run} {name}: start-up {figures['startup_ms']:.0f} ms, "
                          f"tree PSS {figures['memory']['tree_pss_kib'] / 1024:.1f} MiB" +
                          "".join(f", update {mode} {u['done_ms']:.0f} ms"
                                  for mode, u in figures.get("update", {}).items()) +
                          (f", curl {curl * 1000:.0f} ms" if curl is not None else ""),
                          file=sys.stderr, flush=True)
        finally:
            desktop.stop()
    finally:
        procs.end_all()
        if packages:
            packages.stop()
        if server:
            server.stop()
        shutil.rmtree(folder, ignore_errors=True)
    text = json.dumps(results, indent=1)
    if options.json:
        with open(options.json, "w") as out:
            out.write(text)
    else:
        print(text)


if __name__ == "__main__":
    main()
