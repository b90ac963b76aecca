#!/usr/bin/python3
"""Events belong to the document that listened for them. A portal page listens, starts a fast
update download or shows a notification, and leaves for a page that the shell refuses while the
progress stream runs or the notification is clicked. The refused page mints page callbacks with
the internal bridge object only (the ids the portal's listeners had among them) and must receive
nothing of what the portal listened for."""

import json
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import https_server, pages, procs, session  # noqa: E402

DL_HOST = "dl.korvel.example"
PACKAGE_URL = f"https://{DL_HOST}/stream.exe"
PACKAGE_FILE = "korvel-desktop-update.exe"
CHUNK = bytes(range(256)) * 64  # 16 KiB, one progress event each
# The stream runs until the refused page has arrived, then this much longer.
CHUNKS_AFTER_ARRIVAL = 2000
MAX_CHUNKS_BEFORE_ARRIVAL = 20000
# A port of the portal's host that the grant table does not list.
REFUSED_URL = f"https://{session.PORTAL_HOST}:8443/refused"

STEP_HELPER = """
async function step(name) {
  for (;;) {
    const r = await fetch('/step/' + name, {cache: 'no-store'});
    if (r.status === 200) return;
    await new Promise((done) => setTimeout(done, 50));
  }
}
"""

# Waits for the portal's first progress event (or its notification), then leaves.
PORTAL_PAGE = STEP_HELPER + """
let progress = 0;
let clicks = 0;
await ShellBridge.event.listen('desktop-update-progress', () => {
  if (progress++ === 0) korvelReport('streaming', true);
});
await ShellBridge.event.listen('desktop-notification-activated', () => { clicks++; });
const mode = %s;
if (mode === 'update') {
  ShellBridge.core.invoke('install_desktop_update', {url: %s, sha256: '0'.repeat(64)})
    .catch(() => {});
} else {
  await ShellBridge.core.invoke('desktop_notify', {title: 'leaving', body: 'b', link: '/secret'});
  korvelReport('notified', true);
}
await step('leave');
location.href = %s;
"""

# Callbacks through the internal bridge object alone, enough to cover every id the portal used.
REFUSED_PAGE = STEP_HELPER + """
const got = [];
const internal = window.__KORVEL_INTERNAL__;
for (let i = 0; i < 1000; i++) internal.transformCallback((v) => got.push(v), false);
let refusal;
try {
  await ShellBridge.event.listen('desktop-update-progress', (v) => got.push(v));
} catch (e) {
  refusal = (typeof e === 'string') ? e : korvelText(e);
}
korvelReport('arrived', {refusal});
await step('report');
korvelReport('received', got.slice(0, 5).concat([{count: got.length}]));
"""


class EventDocumentsTest(session.DesktopTestCase):
    with_tray_host = False

    def setUp(self):
        super().setUp()
        self.allowed = set()

        def step(request):
            name = request.path.rsplit("/", 1)[-1]
            return https_server.Response(status=200 if name in self.allowed else 404,
                                         content_type="text/plain")
        for name in ("leave", "report"):
            self.server.route(f"/step/{name}", step)
        self.server.page("/refused", pages.page(REFUSED_PAGE), host=session.PORTAL_HOST)
        self.package_file = os.path.join(self.desktop.env["TMPDIR"], PACKAGE_FILE)

    def start(self, mode):
        page = PORTAL_PAGE % (json.dumps(mode), json.dumps(PACKAGE_URL), json.dumps(REFUSED_URL))
        self.server.page("/", pages.page(page), host=session.PORTAL_HOST)
        self.client = self.launch()
        self.window = self.wait_window(self.client)

    def assert_refused_page_received_nothing(self):
        self.allowed.add("report")
        self.assertEqual(self.server.wait_report("received", timeout=60), [{"count": 0}],
                         "the refused page received the portal's events")
        self.assertTrue(self.client.running())

    def test_a_progress_stream_stays_with_the_page_that_listened(self):
        arrived = threading.Event()
        served = threading.Event()

        def stream():
            sent = 0
            while not arrived.is_set() and sent < MAX_CHUNKS_BEFORE_ARRIVAL:
                sent += 1
                yield CHUNK
            for _ in range(CHUNKS_AFTER_ARRIVAL):
                yield CHUNK
            served.set()

        self.server.route("/stream.exe", lambda request: https_server.Response(
            chunks=stream(), content_type="application/octet-stream"), host=DL_HOST)
        self.start("update")
        self.server.wait_report("streaming", timeout=60)
        self.allowed.add("leave")
        arrival = self.server.wait_report("arrived", timeout=60)
        arrived.set()
        self.assertEqual(arrival["refusal"], "Command plugin:event|listen not allowed by ACL")
        self.assertTrue(served.wait(120), "the whole stream was served")
        # The task deletes the package once the whole body is in and its digest differs: by
        # then every progress event of the download has been emitted.
        procs.wait_until(lambda: not os.path.lexists(self.package_file), 120,
                         "the update task to finish")
        self.assert_refused_page_received_nothing()

    def test_a_notification_click_stays_with_the_page_that_listened(self):
        self.start("notify")
        self.server.wait_report("notified", timeout=60)
        note = self.desktop.notifications.wait_notification(timeout=60)
        # The click and the departure race on purpose.
        self.allowed.add("leave")
        self.desktop.notifications.invoke_action(note["id"])
        self.server.wait_report("arrived", timeout=60)
        self.assert_refused_page_received_nothing()


if __name__ == "__main__":
    session.main()
