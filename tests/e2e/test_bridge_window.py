#!/usr/bin/python3
"""The frameless window's page-drawn title bar at work: the window commands and events that a
portal page sends through ShellBridge."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import https_server, pages, procs, session  # noqa: E402

MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}

# The page waits for the test to ask for the next step (GET /step/<n> answers 200 once the test
# allowed it), runs it and reports its result, so that the test can look at the window between
# steps.
STEP_HELPER = """
async function step(n) {
  for (;;) {
    const r = await fetch('/step/' + n, {cache: 'no-store'});
    if (r.status === 200) return;
    await new Promise((done) => setTimeout(done, 100));
  }
}
const win = ShellBridge.window.getCurrentWindow();
"""


class BridgeWindowTest(session.DesktopTestCase):
    with_notifications = False
    with_tray_host = False

    def setUp(self):
        super().setUp()
        self.allowed_steps = set()

        def step(request):
            number = request.path.rsplit("/", 1)[-1]
            status = 200 if number in self.allowed_steps else 404
            return https_server.Response(status=status, content_type="text/plain")

        for n in range(1, 6):
            self.server.route(f"/step/{n}", step)

    def allow(self, n):
        self.allowed_steps.add(str(n))

    def start(self, script):
        self.server.page("/", pages.page(STEP_HELPER + script), host=session.PORTAL_HOST)
        self.client = self.launch()
        self.window = self.wait_window(self.client)

    def test_minimise_and_toggle_maximise(self):
        self.start("""
  await step(1); await win.toggleMaximize();
  korvelReport('maximised', {isMaximized: await win.isMaximized()});
  await step(2); await win.toggleMaximize();
  korvelReport('restored', true);
  await step(3);
  korvelReport('queried', {isMaximized: await win.isMaximized(), size: await win.innerSize(),
                           title: await win.title(), visible: await win.isVisible()});
  await step(4); await win.minimize();
  korvelReport('minimised', true);
""")
        self.allow(1)
        self.server.wait_report("maximised", timeout=60)
        procs.wait_until(lambda: MAXIMISED <= self.x.net_wm_state(self.window), 10,
                         "the window being maximised")

        self.allow(2)
        self.server.wait_report("restored", timeout=30)
        procs.wait_until(lambda: not (MAXIMISED & self.x.net_wm_state(self.window)) and
                         self.x.geometry(self.window).width == 1280, 10,
                         "the window being restored")

        self.allow(3)
        queried = self.server.wait_report("queried", timeout=30)
        self.assertEqual(queried, {"isMaximized": False, "visible": True, "title": session.TITLE,
                                   "size": {"type": "Physical", "width": 1280, "height": 800}})

        self.allow(4)
        self.server.wait_report("minimised", timeout=30)
        self.wait_state(self.window, viewable=False)
        self.assertIn("_NET_WM_STATE_HIDDEN", self.x.net_wm_state(self.window))
        self.assertTrue(self.client.running())

    def test_close_hides_the_window(self):
        self.start("""
  await step(1); await win.close();
  korvelReport('closed', true);
""")
        self.allow(1)
        self.server.wait_report("closed", timeout=60)
        self.wait_state(self.window, viewable=False)
        self.assertTrue(self.client.running(), "closing hides; the process stays")
        self.assertIn(self.window, self.x.all_windows(), "hidden, not destroyed")

    def test_listeners_receive_emitted_events_until_unlistened(self):
        self.start("""
  const got = [];
  const unlisten = await ShellBridge.event.listen('korvel-test', (e) => got.push(e));
  const other = [];
  await ShellBridge.event.listen('korvel-other', (e) => other.push(e));
  await ShellBridge.event.emit('korvel-test', {text: '链接 "quoted" \\\\ end', n: [1, 2]});
  while (got.length < 1) await new Promise((done) => setTimeout(done, 50));
  await unlisten();
  await ShellBridge.event.emit('korvel-test', 'after unlisten');
  await ShellBridge.event.emit('korvel-other', null);
  while (other.length < 1) await new Promise((done) => setTimeout(done, 50));
  korvelReport('events', {got, other});
""")
        events = self.server.wait_report("events", timeout=60)
        self.assertEqual(len(events["got"]), 1, "nothing arrives after unlisten")
        received = events["got"][0]
        self.assertEqual(received["event"], "korvel-test")
        self.assertEqual(received["payload"], {"text": '链接 "quoted" \\ end', "n": [1, 2]})
        self.assertIsInstance(received["id"], int)
        self.assertEqual([e["payload"] for e in events["other"]], [None])


if __name__ == "__main__":
    session.main()
