#!/usr/bin/python3
"""Abuse of the script bridge in the real window: calls that must not be granted or run, each
followed by the proof that the client still answers a granted page.

"Nothing ran" is read from effects outside the page: the notification server records every
notification (desktop_notify is the probe), and the window's state shows a minimise
(plugin:window|minimize). Every abusing page ends by going to /alive on the portal, which asks
for the version; that answer is the proof that the client keeps working.
"""

import html
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import https_server, pages, session  # noqa: E402

EVIL_HOST = "evilkorvel.example"
EVIL_URL = f"https://{EVIL_HOST}/"
ALIVE_URL = session.PORTAL_URL + "alive"
DL_HOST = "dl.korvel.example"


def refusal(command):
    return f"Command {command} not allowed by ACL"


# Shared by every abusing page. `call` goes through the page API (and so carries the invoke key
# of this page's bridge); `raw` speaks the transport directly, as a script without the key must.
HELPERS = """
const PROBE = {title: 'abuse-probe', body: 'must not be shown', link: '/abuse'};
async function call(cmd, args) {
  try {
    return {ok: true, value: await ShellBridge.core.invoke(cmd, args)};
  } catch (e) {
    return {ok: false, error: (typeof e === 'string') ? e : korvelText(e)};
  }
}
async function raw(path, body, init) {
  try {
    const r = await fetch('korvel-ipc://localhost/' + path,
                          Object.assign({method: 'POST', body: body}, init || {}));
    return {status: r.status, body: await r.text()};
  } catch (e) {
    return {failed: true};
  }
}
async function step(name) {
  for (;;) {
    const r = await fetch('/step/' + name, {cache: 'no-store'});
    if (r.status === 200) return;
    await new Promise((done) => setTimeout(done, 100));
  }
}
async function finish(name, value) {
  await korvelReport(name, value);
  location.href = %s;
}
""" % json.dumps(ALIVE_URL)

ALIVE_PAGE = pages.page("""
  let answer;
  try {
    answer = {ok: true, value: await ShellBridge.core.invoke('desktop_version', {})};
  } catch (e) {
    answer = {ok: false, error: korvelText(e)};
  }
  korvelReport('alive', answer);
""")


class AbuseTestCase(session.DesktopTestCase):
    with_tray_host = False

    def setUp(self):
        super().setUp()
        self.server.page("/alive", ALIVE_PAGE, host=session.PORTAL_HOST)
        self.allowed = set()

        def step(request):
            name = request.path.rsplit("/", 1)[-1]
            return https_server.Response(status=200 if name in self.allowed else 404,
                                         content_type="text/plain")
        self.step_route = step

    def allow(self, name):
        self.server.route(f"/step/{name}", self.step_route)
        self.allowed.add(name)

    def serve(self, script, host=session.PORTAL_HOST, path="/", body=""):
        self.server.page(path, pages.page(HELPERS + script, body=body), host=host)

    def start_on(self, url=None):
        """Launches the client; window main opens the portal, which forwards to `url`."""
        if url:
            self.server.route("/", https_server.redirect(url), host=session.PORTAL_HOST)
        self.client = self.launch()
        self.window = self.wait_window(self.client)

    def assert_nothing_ran_and_still_answers(self, timeout=90):
        self.assertEqual(self.server.wait_report("alive", timeout=timeout),
                         {"ok": True, "value": session.VERSION}, "a granted page is still answered")
        self.assertEqual([n["summary"] for n in self.desktop.notifications.notifications()], [],
                         "no notification was shown")
        self.assertTrue(self.x.is_viewable(self.window))
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.x.net_wm_state(self.window),
                         "the window was not minimised")
        self.assertTrue(self.client.running())

    def assert_transport_refused(self, attempts):
        for attempt in attempts:
            with self.subTest(attempt=attempt):
                if not attempt.get("failed"):
                    self.assertNotEqual(attempt["status"], 200)
                    self.assertNotIn(session.VERSION, attempt["body"])


class InvokeKeyTest(AbuseTestCase):
    def test_wrong_invoke_keys_are_dropped(self):
        # The portal's own origin is granted: only the key stands between its script and a
        # call of its own making.
        self.serve("""
  const keys = ['', 'guess', 'x'.repeat(20), 'x'.repeat(100000), '钥匙\\u0000', ' ', '\\r'];
  const attempts = [];
  for (const key of keys) {
    for (const cmd of ['desktop_notify', 'plugin%3Awindow%7Cminimize', 'desktop_version']) {
      const r = await raw(cmd, key + '\\n' + JSON.stringify(PROBE));
      attempts.push(Object.assign({key: key.slice(0, 12), cmd}, r));
    }
  }
  attempts.push(Object.assign({what: 'no line feed'}, await raw('desktop_notify', 'only text')));
  attempts.push(Object.assign({what: 'empty body'}, await raw('desktop_notify', '')));
  attempts.push(Object.assign({what: 'GET'}, await raw('desktop_version', undefined,
                                                       {method: 'GET'})));
  const bytes = new Uint8Array([0xff, 0xfe, 0x0a, 0x7b, 0x7d]);  // not UTF-8
  attempts.push(Object.assign({what: 'bytes'}, await raw('desktop_notify', bytes)));
  await finish('attempts', attempts);
""")
        self.start_on()
        attempts = self.server.wait_report("attempts", timeout=60)
        self.assertEqual(len(attempts), 7 * 3 + 4)
        self.assert_transport_refused(attempts)
        self.assert_nothing_ran_and_still_answers()

    def test_page_script_cannot_read_the_key(self):
        # A page may define getters on the prototypes that the bridge's own objects inherit
        # from; whatever they see while the bridge makes a call must not hold the key.
        self.serve("""
  const seen = [];
  const members = ['body', 'cache', 'credentials', 'duplex', 'headers', 'integrity', 'keepalive',
                   'method', 'mode', 'priority', 'redirect', 'referrer', 'referrerPolicy',
                   'signal', 'window'];
  for (const name of members) {
    Object.defineProperty(Object.prototype, name, {
      configurable: true,
      get() {
        try {
          for (const key of Object.getOwnPropertyNames(this)) {
            const value = this[key];
            if (typeof value === 'string' && value.includes('\\n')) seen.push(name + ': ' + value);
          }
        } catch (e) {}
        return undefined;
      }});
  }
  const version = await call('desktop_version', {});
  for (const name of members) delete Object.prototype[name];
  // With the key a page would see, try it: a granted origin would get its own calls through.
  const used = [];
  for (const text of seen) {
    const key = text.slice(text.indexOf(': ') + 2).split('\\n')[0];
    used.push(await raw('desktop_notify', key + '\\n' + JSON.stringify(PROBE)));
  }
  await finish('leak', {version, seen, used});
""")
        self.start_on()
        leak = self.server.wait_report("leak", timeout=60)
        self.assertEqual(leak["version"], {"ok": True, "value": session.VERSION})
        self.assertEqual(leak["seen"], [], "the page's script saw the invoke key")
        self.assert_nothing_ran_and_still_answers()


class ForgedCallerTest(AbuseTestCase):
    def test_forged_origin_and_window_label(self):
        # A page of another origin in window main: it has the page API, and so the real key,
        # and says in every way it can that it is the portal in window main.
        portal = session.PORTAL_URL.rstrip("/")
        self.serve("""
  const forged = {origin: %(portal)s, url: %(portal)s + '/', label: 'main', window: 'main',
                  webview: 'main', windowLabel: 'main', webviewLabel: 'main',
                  __korvelOrigin: %(portal)s, callOrigin: {kind: 'EmbeddedContent'}};
  const out = {};
  out.notify = await call('desktop_notify', Object.assign({}, PROBE, forged));
  out.minimize = await call('plugin:window|minimize', forged);
  out.listen = await call('plugin:event|listen',
                          Object.assign({event: 'desktop-notification-activated', handler: 1},
                                        forged));
  out.version = await call('desktop_version', forged);
  out.raw = [
    await raw('desktop_notify?origin=' + encodeURIComponent(%(portal)s) + '&label=main',
              '\\n' + JSON.stringify(Object.assign({}, PROBE, forged))),
    await raw('desktop_notify', '\\n' + JSON.stringify(PROBE),
              {headers: {'Origin': %(portal)s, 'X-Korvel-Origin': %(portal)s,
                         'X-Korvel-Window': 'main'}}),
  ];
  try {
    const r = await fetch('korvel-ipc://portal.korvel.example/desktop_notify',
                          {method: 'POST', body: '\\n' + JSON.stringify(PROBE)});
    out.raw.push({status: r.status, body: await r.text()});
  } catch (e) {
    out.raw.push({failed: true});
  }
  await finish('forged', out);
""" % {"portal": json.dumps(portal)}, host=EVIL_HOST)
        self.start_on(EVIL_URL)
        out = self.server.wait_report("forged", timeout=60)
        for key, command in (("notify", "desktop_notify"), ("minimize", "plugin:window|minimize"),
                             ("listen", "plugin:event|listen"), ("version", "desktop_version")):
            with self.subTest(command):
                self.assertEqual(out[key], {"ok": False, "error": refusal(command)})
        self.assert_transport_refused(out["raw"])
        self.assert_nothing_ran_and_still_answers()


# A frame that speaks the transport on its own, with every key it can come by: none, a guess,
# and whatever its parent page hands it.
FRAME_SCRIPT = HELPERS + """
  const given = await new Promise((resolve) => {
    window.addEventListener('message', (m) => resolve(String(m.data)), {once: true});
    parent.postMessage('send-key', '*');
    setTimeout(() => resolve(''), 5000);
  });
  const attempts = [];
  for (const key of ['', 'guess', given]) {
    attempts.push(await raw('desktop_notify', key + '\\n' + JSON.stringify(PROBE)));
    attempts.push(await raw('plugin%3Awindow%7Cminimize', key + '\\n{}'));
    attempts.push(await raw('desktop_version', key + '\\n{}'));
  }
  korvelReport('frame-' + @NAME@, {origin: location.origin, attempts});
"""


class FrameTest(AbuseTestCase):
    def test_cross_origin_frames_run_nothing(self):
        frames = {"other-host": f"https://{EVIL_HOST}/frame",
                  "other-port": f"https://{session.PORTAL_HOST}:8443/frame"}
        def frame_page(name):
            return pages.page(FRAME_SCRIPT.replace("@NAME@", json.dumps(name)))

        # The 8443 frame is served under the portal's host name, like the portal itself.
        for name, url in frames.items():
            self.server.page("/frame", frame_page(name), host=url.split("/")[2].split(":")[0])
        sandboxed = html.escape(frame_page("sandboxed"), quote=True)
        body = "".join(f'<iframe src="{url}"></iframe>' for url in frames.values())
        body += f'<iframe sandbox="allow-scripts" srcdoc="{sandboxed}"></iframe>'
        self.serve("""
  // The top page answers a frame's request for the key with all it can see of the bridge.
  window.addEventListener('message', (m) => {
    if (m.data === 'send-key') {
      m.source.postMessage(JSON.stringify(Object.getOwnPropertyNames(window.__KORVEL_INTERNAL__)),
                           '*');
    }
  });
  await step('done');
  location.href = %s;
""" % json.dumps(ALIVE_URL), body=body)
        self.start_on()
        reports = {name: self.server.wait_report(f"frame-{name}", timeout=60)
                   for name in (*frames, "sandboxed")}
        self.assertEqual(reports["sandboxed"]["origin"], "null")
        for name, report in reports.items():
            with self.subTest(frame=name):
                self.assertEqual(len(report["attempts"]), 9)
                self.assert_transport_refused(report["attempts"])
        self.allow("done")
        self.assert_nothing_ran_and_still_answers()


class NavigationTest(AbuseTestCase):
    def test_calls_sent_while_leaving_keep_their_origin(self):
        # The other origin's page keeps calling until it is gone; calls still on their way
        # when the portal's page arrives carry the origin that sent them and are refused.
        self.serve("""
  let sent = 0;
  function burst() {
    for (let i = 0; i < 20; i++, sent++) {
      ShellBridge.core.invoke('desktop_notify', PROBE).catch(() => {});
      ShellBridge.core.invoke('plugin:window|minimize', {}).catch(() => {});
    }
    setTimeout(burst, 0);
  }
  burst();
  location.href = %s;
""" % json.dumps(ALIVE_URL), host=EVIL_HOST)
        self.start_on(EVIL_URL)
        self.assert_nothing_ran_and_still_answers()

    def test_listeners_of_the_old_page_miss_the_new_one(self):
        # The portal page shows a notification and listens for its click, then asks for more
        # listeners while it leaves for another origin. No listener of the old page may hand
        # the click's link to the new page, even when the new page holds the same callback ids.
        self.serve("""
  await call('desktop_notify', {title: 'leaving', body: 'b', link: '/secret-link'});
  await ShellBridge.event.listen('desktop-notification-activated', () => {});
  await step('leave');
  location.href = %s;
  // Until this page is gone: the last of these reach the shell around the new page's arrival.
  (function burst() {
    for (let i = 0; i < 5; i++) {
      ShellBridge.event.listen('desktop-notification-activated', () => {}).catch(() => {});
    }
    setTimeout(burst, 0);
  })();
""" % json.dumps(EVIL_URL))
        self.serve("""
  const got = [];
  const internal = window.__KORVEL_INTERNAL__;
  for (let i = 0; i < 200000; i++) internal.transformCallback((v) => got.push(v), false);
  korvelReport('arrived', true);
  await step('clicked');
  await new Promise((done) => setTimeout(done, 2000));
  await korvelReport('received', got);
  location.href = %s;
""" % json.dumps(ALIVE_URL), host=EVIL_HOST)
        self.start_on()
        note = self.desktop.notifications.wait_notification(timeout=60)
        self.allow("leave")
        self.server.wait_report("arrived", timeout=60)
        self.desktop.notifications.invoke_action(note["id"])
        self.allow("clicked")
        self.assertEqual(self.server.wait_report("received", timeout=60), [],
                         "the other origin's page received the portal's event")
        self.assertEqual(self.server.wait_report("alive", timeout=60),
                         {"ok": True, "value": session.VERSION})

    def test_answer_after_the_page_left_goes_nowhere(self):
        # A slow update call is pending when its page leaves for another origin; its answer
        # comes when the page is gone and must neither reach the new page nor end the client.
        slow = https_server.Response(body=b"package", head_delay=3,
                                     content_type="application/octet-stream")
        self.server.route("/slow.exe", slow, host=DL_HOST)
        self.serve("""
  ShellBridge.core.invoke('install_desktop_update',
                          {url: 'https://dl.korvel.example/slow.exe', sha256: '0'.repeat(64)})
      .then(() => {}, () => {});
  await step('leave');
  location.href = %s;
""" % json.dumps(EVIL_URL))
        self.serve("""
  korvelReport('arrived', true);
  await new Promise((done) => setTimeout(done, 5000));
  await korvelReport('waited', true);
  location.href = %s;
""" % json.dumps(ALIVE_URL), host=EVIL_HOST)
        self.start_on()
        self.server.wait_request("/slow.exe", host=DL_HOST, timeout=60)
        self.allow("leave")
        self.server.wait_report("arrived", timeout=60)
        self.server.wait_report("waited", timeout=60)
        self.assertEqual(self.server.wait_report("alive", timeout=60),
                         {"ok": True, "value": session.VERSION})
        self.assertTrue(self.client.running())


class FloodTest(AbuseTestCase):
    def test_ten_thousand_calls_at_once(self):
        # Granted calls all get their own answer; refused ones all get the refusal.
        self.serve("""
  const answers = await Promise.all(Array.from({length: 10000},
                                               () => call('desktop_version', {})));
  const tally = {};
  for (const a of answers) {
    const k = JSON.stringify(a);
    tally[k] = (tally[k] || 0) + 1;
  }
  await korvelReport('granted', tally);
  location.href = %s;
""" % json.dumps(EVIL_URL))
        self.serve("""
  const answers = await Promise.all(Array.from({length: 10000},
                                               () => call('desktop_notify', PROBE)));
  const tally = {};
  for (const a of answers) {
    const k = JSON.stringify(a);
    tally[k] = (tally[k] || 0) + 1;
  }
  await finish('refused', tally);
""", host=EVIL_HOST)
        self.start_on()
        self.assertEqual(self.server.wait_report("granted", timeout=180),
                         {json.dumps({"ok": True, "value": session.VERSION}, separators=(",", ":")): 10000})
        self.assertEqual(self.server.wait_report("refused", timeout=180),
                         {json.dumps({"ok": False, "error": refusal("desktop_notify")},
                                     separators=(",", ":")): 10000})
        self.assert_nothing_ran_and_still_answers()


class OversizedTest(AbuseTestCase):
    def test_huge_deep_and_ill_formed_arguments(self):
        self.serve("""
  const out = {};
  out.huge = await call('desktop_notify', Object.assign({}, PROBE,
                                                        {title: 'x'.repeat(64 * 1024 * 1024)}));
  // The page API writes the arguments' JSON itself and gives up at some depth: the deepest
  // value it can write goes through it; the full depth goes only as text, without the key.
  const nest = (n, wrap) => { let v = 0; for (let i = 0; i < n; i++) v = wrap(v); return v; };
  let depth = 100000;
  for (;;) {
    try { JSON.stringify(nest(depth, (v) => [v])); break; } catch (e) { depth >>= 1; }
  }
  out.depth = depth;
  out.deepTitle = await call('desktop_notify',
                             Object.assign({}, PROBE, {title: nest(depth, (v) => [v])}));
  out.deepEmit = await call('plugin:event|emit',
                            {event: 'korvel-deep', payload: nest(depth, (v) => ({a: v}))});
  out.deepText = await raw('plugin%3Aevent%7Cemit', '\\n{"event":"korvel-deep","payload":' +
                           '['.repeat(100000) + ']'.repeat(100000) + '}');
  out.loneSurrogate = await call('desktop_notify',
                                 Object.assign({}, PROBE, {title: 'a\\ud800b'}));
  out.loneSurrogateKey = await call('desktop_notify\\udc00', PROBE);
  out.loneSurrogateEvent = await call('plugin:event|emit', {event: 'e\\ud800', payload: 1});
  out.version = await call('desktop_version', {});
  await finish('oversized', out);
""")
        self.start_on()
        out = self.server.wait_report("oversized", timeout=120)
        self.assertEqual(out["version"], {"ok": True, "value": session.VERSION})
        self.assertGreaterEqual(out["depth"], 10000, "deep enough to matter")
        self.assert_transport_refused([out["deepText"]])
        for name in ("huge", "deepTitle", "loneSurrogate", "loneSurrogateKey",
                     "loneSurrogateEvent"):
            with self.subTest(name):
                self.assertFalse(out[name]["ok"], out[name])
                self.assertIsInstance(out[name]["error"], str)
        # A key that is not Unicode is refused like any other, its lone surrogate replaced.
        self.assertEqual(out["loneSurrogateKey"]["error"], refusal("desktop_notify\ufffd"))
        # Arguments deeper than 512 levels are refused before any command reads them.
        self.assertEqual(out["deepTitle"]["error"],
                         "invalid args for command `desktop_notify`: "
                         "not a JSON object of at most 512 levels")
        self.assert_nothing_ran_and_still_answers()


class CommandKeyTest(AbuseTestCase):
    NEAR_MISSES = [
        "Desktop_notify", "DESKTOP_NOTIFY", "desktop_notify ", " desktop_notify",
        "desktop_notify\n", "desktop_notify\t", "desktop-notify", "desktop_notif",
        "desktop_notifyy", "desktop_notify/", "/desktop_notify", "desktop_notify?",
        "desktop_notify#x", "desktop_notify%00", "desktop_notify\u00a0", "ｄesktop_notify",
        "desktop_nоtify",  # a Cyrillic о
        "plugin:window|Minimize", "plugin:Window|minimize", "Plugin:window|minimize",
        "plugin:window|minimize ", "plugin:window||minimize", "plugin:window|minimize|",
        "plugin:window/minimize", "plugin:window:minimize", "plugin::window|minimize",
        "plugin:window|set_title", "plugin:window|hide", "plugin:window|set_minimizable",
        "plugin:notification|notify", "plugin:notification|request_permission",
        "plugin:webview|set_webview_zoom", "plugin:app|version", "plugin:event|emitt",
        "plugin:", "plugin:window|", "|minimize", "install_desktop_updates",
        "../desktop_notify", "%64esktop_notify",
    ]

    def test_unknown_and_near_miss_keys_are_refused(self):
        self.serve("""
  const keys = %s;
  const out = [];
  for (const key of keys) out.push({key, answer: await call(key, Object.assign({}, PROBE,
                                                                             {label: 'main'}))});
  out.push({key: 'with NUL', answer: await call('desktop_notify\\u0000', PROBE)});
  out.push({key: 'empty', answer: await call('', PROBE)});
  await finish('keys', out);
""" % json.dumps(self.NEAR_MISSES))
        self.start_on()
        out = self.server.wait_report("keys", timeout=90)
        self.assertEqual(len(out), len(self.NEAR_MISSES) + 2)
        for entry in out[:len(self.NEAR_MISSES)]:
            with self.subTest(key=entry["key"]):
                self.assertEqual(entry["answer"], {"ok": False, "error": refusal(entry["key"])})
        for entry in out[len(self.NEAR_MISSES):]:
            with self.subTest(key=entry["key"]):
                self.assertFalse(entry["answer"]["ok"])
        self.assert_nothing_ran_and_still_answers()


if __name__ == "__main__":
    session.main()
