#!/usr/bin/python3
"""install_desktop_update from a portal page in the real window: the download from the update
host, the progress events the page receives, the package left in the client's temporary folder,
and the start of the installer, which on this system cannot run (the package is a Windows
installer written without execute permission), so the client must report that and keep going."""

import hashlib
import json
import os
import stat
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import https_server, pages, session  # noqa: E402

DL_HOST = "dl.korvel.example"
PACKAGE_PATH = "/desktop/1.2.0/korvel-desktop-setup.exe"
PACKAGE_URL = f"https://{DL_HOST}{PACKAGE_PATH}"
PACKAGE_FILE = "korvel-desktop-update.exe"
CHUNK = bytes(range(256)) * 256  # 64 KiB
CHUNKS = [b"MZ" + CHUNK[2:], CHUNK[::-1], CHUNK, b"tail of the package"]
PACKAGE = b"".join(CHUNKS)
DIGEST = hashlib.sha256(PACKAGE).hexdigest()

START_FAILED = "无法启动安装程序："
DIGEST_MISMATCH = "安装包校验失败，请重试"
BAD_ADDRESS = "更新地址不合法"

# Runs one update call per step, each when the test allows it (GET /step/<n> answers 200), so
# that the test can look at the temporary folder between calls. Every call's progress events
# are collected apart and reported together with the call's answer and a version call made
# right after it.
UPDATE_PAGE = """
const cases = %s;
async function step(n) {
  for (;;) {
    const r = await fetch('/step/' + n, {cache: 'no-store'});
    if (r.status === 200) return;
    await new Promise((done) => setTimeout(done, 100));
  }
}
let events = [];
await ShellBridge.event.listen('desktop-update-progress', (e) => {
  events.push({event: e.event, payload: e.payload});
});
for (let i = 0; i < cases.length; i++) {
  await step(i);
  events = [];
  let result;
  try {
    result = {ok: true, value: await ShellBridge.core.invoke('install_desktop_update',
                                                            cases[i])};
  } catch (e) {
    result = {ok: false, error: e};
  }
  const seen = events.slice();
  let version;
  try {
    version = await ShellBridge.core.invoke('desktop_version', {});
  } catch (e) {
    version = {failed: korvelText(e)};
  }
  korvelReport('case-' + i, {result, events: seen, version});
}
"""


class UpdateTest(session.DesktopTestCase):
    with_tray_host = False
    with_notifications = False

    def setUp(self):
        super().setUp()
        self.allowed = set()

        def step(request):
            number = request.path.rsplit("/", 1)[-1]
            return https_server.Response(status=200 if number in self.allowed else 404,
                                         content_type="text/plain")

        for n in range(8):
            self.server.route(f"/step/{n}", step)
        self.package_file = os.path.join(self.desktop.env["TMPDIR"], PACKAGE_FILE)

    def run_cases(self, cases):
        """Starts the client on a page that runs the update calls in `cases`; gives a function
        that lets case n run and returns its report."""
        self.server.page("/", pages.page(UPDATE_PAGE % json.dumps(cases)),
                         host=session.PORTAL_HOST)
        self.client = self.launch()

        def run(n):
            self.allowed.add(str(n))
            return self.server.wait_report(f"case-{n}", timeout=90)
        return run

    def assert_progress(self, events, total):
        """One event per received chunk, counting up to the whole package, then "installing"."""
        self.assertTrue(events, "progress events arrive")
        self.assertEqual({e["event"] for e in events}, {"desktop-update-progress"})
        payloads = [e["payload"] for e in events]
        loop, last = payloads[:-1], payloads[-1]
        self.assertGreaterEqual(len(loop), len(CHUNKS),
                                "each chunk the server sends apart is reported")
        downloaded = [p["downloaded"] for p in loop]
        for p in loop:
            self.assertEqual(p, {"downloaded": p["downloaded"], "total": total})
        self.assertEqual(downloaded, sorted(set(downloaded)), "strictly growing")
        self.assertGreater(downloaded[0], 0)
        self.assertEqual(downloaded[-1], len(PACKAGE))
        self.assertEqual(last, {"downloaded": len(PACKAGE), "status": "installing",
                                "total": len(PACKAGE)})

    def assert_start_failed(self, report):
        result = report["result"]
        self.assertFalse(result["ok"], result)
        self.assertTrue(result["error"].startswith(START_FAILED), result["error"])
        self.assertGreater(len(result["error"]), len(START_FAILED), "the error follows the colon")
        self.assertEqual(report["version"], session.VERSION, "the client keeps answering")

    def assert_package_left_unexecutable(self):
        with open(self.package_file, "rb") as f:
            self.assertEqual(f.read(), PACKAGE)
        mode = os.stat(self.package_file).st_mode
        self.assertTrue(stat.S_ISREG(mode))
        self.assertEqual(mode & 0o111, 0, f"mode {oct(mode)} must have no execute bit")

    def test_progress_then_the_start_fails_and_the_client_runs_on(self):
        # A declared length (the client reads it in pieces of its own), and the body sent in
        # chunks apart without one (total 0 until the end).
        self.server.route(PACKAGE_PATH, https_server.Response(
            body=PACKAGE, content_type="application/octet-stream"), host=DL_HOST)
        self.server.route("/chunked.exe", https_server.Response(
            chunks=CHUNKS, chunk_delay=0.2, content_type="application/octet-stream"), host=DL_HOST)
        run = self.run_cases([
            {"url": PACKAGE_URL, "sha256": DIGEST},
            {"url": f"https://{DL_HOST}/chunked.exe", "sha256": DIGEST.upper()},
        ])
        with self.subTest("declared length"):
            report = run(0)
            self.assert_start_failed(report)
            self.assert_progress(report["events"], total=len(PACKAGE))
            self.assert_package_left_unexecutable()
        with self.subTest("no declared length, upper-case digest"):
            report = run(1)
            self.assert_start_failed(report)
            self.assert_progress(report["events"], total=0)
            self.assert_package_left_unexecutable()
        self.assertEqual(len(self.server.requests(host=DL_HOST)), 2)
        request = self.server.requests(host=DL_HOST)[0]
        self.assertEqual(request.method, "GET")
        self.assertTrue(self.client.running(), "a failed start does not end the client")

    def test_refused_addresses_and_a_wrong_digest(self):
        self.server.route(PACKAGE_PATH, https_server.Response(
            body=PACKAGE, content_type="application/octet-stream"), host=DL_HOST)
        wrong_digest = hashlib.sha256(b"another package").hexdigest()
        run = self.run_cases([
            {"url": PACKAGE_URL, "sha256": DIGEST},
            {"url": PACKAGE_URL, "sha256": wrong_digest},
            {"url": f"http://{DL_HOST}{PACKAGE_PATH}", "sha256": DIGEST},
            {"url": f"https://korvel.example.evil.test{PACKAGE_PATH}", "sha256": DIGEST},
        ])
        # A first, good download leaves the package behind; the wrong digest must remove it.
        self.assert_start_failed(run(0))
        self.assert_package_left_unexecutable()

        with self.subTest("wrong digest"):
            report = run(1)
            self.assertEqual(report["result"], {"ok": False, "error": DIGEST_MISMATCH})
            self.assertTrue(report["events"], "the whole package was downloaded")
            self.assertNotIn("installing", [e["payload"].get("status") for e in report["events"]],
                             "no installing event for a package that failed its check")
            self.assertFalse(os.path.lexists(self.package_file), "the bad package is deleted")
            self.assertEqual(report["version"], session.VERSION)
        for n, name in ((2, "plain http"), (3, "host that only starts with the domain")):
            with self.subTest(name):
                report = run(n)
                self.assertEqual(report["result"], {"ok": False, "error": BAD_ADDRESS})
                self.assertEqual(report["events"], [])
                self.assertEqual(report["version"], session.VERSION)
        self.assertEqual(len(self.server.requests(PACKAGE_PATH)), 2,
                         "refused addresses are never fetched")
        self.assertFalse(os.path.lexists(self.package_file))
        self.assertTrue(self.client.running())


class QuitDuringUpdateTest(session.DesktopTestCase):
    with_notifications = False

    def setUp(self):
        super().setUp()
        release = threading.Event()
        self.addCleanup(release.set)

        def stalled(_request):
            release.wait(120)
            return https_server.Response(body=PACKAGE, content_type="application/octet-stream")

        self.server.route(PACKAGE_PATH, stalled, host=DL_HOST)
        call = pages.invoke_script("update", "install_desktop_update",
                                   json.dumps({"url": PACKAGE_URL, "sha256": DIGEST}))
        self.server.page("/", pages.page(call), host=session.PORTAL_HOST)

    def launch_stalled_in_an_update(self):
        client = self.launch()
        self.wait_window(client)
        self.server.wait_request(PACKAGE_PATH, host=DL_HOST, timeout=60)
        return client

    def test_tray_quit_during_a_stalled_download_ends_with_0_at_once(self):
        client = self.launch_stalled_in_an_update()
        self.desktop.tray_item().click_label("退出")
        self.assertEqual(client.wait(10), 0, "the download must not hold the quit up")
        self.assertEqual(self.server.reports("update"), [], "no answer reaches the page")

    def test_a_launch_while_the_instance_quits_becomes_the_guarded_instance(self):
        first = self.launch_stalled_in_an_update()
        self.desktop.tray_item().click_label("退出")
        second = self.launch()
        self.assertEqual(first.wait(10), 0)
        window = self.wait_window(second)
        self.assertTrue(second.running(), second.stderr())
        # ... and later launches hand over to it.
        self.assertEqual(self.launch().wait(30), 0)
        self.assertTrue(second.running())
        self.assertNotIn("guard unavailable", second.stderr())
        self.assertEqual(self.client_windows(second), [window])


if __name__ == "__main__":
    session.main()
