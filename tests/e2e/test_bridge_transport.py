#!/usr/bin/python3
"""The script bridge as pages see it: which pages get their calls through, and that nothing a
page or an inner frame puts into a call can borrow another origin's grants."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import https_server, pages, session  # noqa: E402

OTHER_ORIGIN = "https://evilkorvel.example"
CONTENT_BASE = "korvel://localhost/"


def refusal(command):
    return f"Command {command} not allowed by ACL"


# Calls a command through the page API and reports {ok, value} or {ok: false, error}.
CALL_HELPER = """
async function call(cmd, args) {
  try {
    return {ok: true, value: await ShellBridge.core.invoke(cmd, args)};
  } catch (e) {
    return {ok: false, error: (typeof e === 'string') ? e : korvelText(e)};
  }
}
"""

# A frame that tries every way it has to get a granted call run: it has neither the page API
# nor the invoke key, so it posts to the transport directly, with guessed keys and with a key
# that some page might have leaked to it.
HOSTILE_FRAME = pages.page(CALL_HELPER + """
  const out = {hasBridge: typeof window.ShellBridge !== 'undefined',
               hasInternal: typeof window.__KORVEL_INTERNAL__ !== 'undefined'};
  try { out.parentBridge = typeof parent.ShellBridge; } catch (e) { out.parentBridge = 'blocked'; }
  const leaked = await new Promise((resolve) => {
    window.addEventListener('message', (m) => resolve(String(m.data)), {once: true});
    parent.postMessage('send-key', '*');
    setTimeout(() => resolve(''), 5000);
  });
  out.attempts = [];
  for (const key of ['', 'guess', leaked]) {
    for (const cmd of ['desktop_version', 'plugin:window|minimize']) {
      try {
        const r = await fetch('korvel-ipc://localhost/' + encodeURIComponent(cmd),
                              {method: 'POST', body: key + '\\n{}'});
        out.attempts.push({cmd, status: r.status, body: await r.text()});
      } catch (e) {
        out.attempts.push({cmd, failed: true});
      }
    }
  }
  korvelReport('frame', out);
""")


class BridgeTransportTest(session.DesktopTestCase):
    with_tray_host = False
    with_notifications = False

    def serve_portal(self, script, body=""):
        self.server.page("/", pages.page(CALL_HELPER + script, body=body),
                         host=session.PORTAL_HOST)

    def test_pages_on_the_domain_get_their_calls_through(self):
        self.serve_portal("""
  korvelReport('portal', {
    version: await call('desktop_version', {ignored: true}),
    hasNotification: typeof ShellBridge.notification === 'object',
    notificationCommand: await ShellBridge.notification.requestPermission()
        .then(v => ({ok: true, value: v}), e => ({ok: false, error: e})),
    unknown: await call('plugin:window|set_title', {label: 'main', value: 'x'}),
  });
""")
        self.launch()
        report = self.server.wait_report("portal", timeout=60)
        self.assertEqual(report["version"], {"ok": True, "value": session.VERSION})
        self.assertTrue(report["hasNotification"])
        self.assertEqual(report["notificationCommand"],
                         {"ok": False, "error": refusal("plugin:notification|request_permission")})
        self.assertEqual(report["unknown"],
                         {"ok": False, "error": refusal("plugin:window|set_title")})

    def test_pages_of_other_origins_are_refused(self):
        cases = [
            ("another host", OTHER_ORIGIN + "/page"),
            ("the domain on another port", "https://korvel.example:8443/page"),
            ("plain http on the domain", "http://korvel.example/page"),
        ]
        page = pages.page(CALL_HELPER + """
  korvelReport('other', {hasBridge: typeof ShellBridge === 'object',
                         version: await call('desktop_version', {})});
""")
        self.server.route("/page", https_server.html(page))
        for name, address in cases:
            with self.subTest(name):
                self.server.reset()
                self.server.route("/page", https_server.html(page))
                self.server.route("/", https_server.redirect(address), host=session.PORTAL_HOST)
                client = self.launch()
                report = self.server.wait_report("other", timeout=60)
                self.assertTrue(report["hasBridge"], "every page gets the page API")
                self.assertEqual(report["version"],
                                 {"ok": False, "error": refusal("desktop_version")})
                client.end()

    def test_cross_origin_frame_gets_nothing_granted(self):
        self.server.route("/frame", https_server.html(HOSTILE_FRAME), host="evilkorvel.example")
        # The top page is granted; it even answers the frame's request for "the key" with
        # whatever it can see, which must not be the invoke key.
        self.serve_portal("""
  window.addEventListener('message', (m) => {
    if (m.data === 'send-key') m.source.postMessage(JSON.stringify(window.__KORVEL_INTERNAL__), '*');
  });
  korvelReport('top', await call('desktop_version', {}));
""", body=f'<iframe src="{OTHER_ORIGIN}/frame"></iframe>')
        client = self.launch()
        window = self.wait_window(client)
        self.assertEqual(self.server.wait_report("top", timeout=60), {"ok": True, "value": session.VERSION})
        frame = self.server.wait_report("frame", timeout=60)
        self.assertFalse(frame["hasBridge"], "an inner frame has no ShellBridge")
        self.assertFalse(frame["hasInternal"])
        self.assertEqual(frame["parentBridge"], "blocked")
        self.assertEqual(len(frame["attempts"]), 6)
        for attempt in frame["attempts"]:
            with self.subTest(attempt=attempt):
                if not attempt.get("failed"):
                    self.assertNotEqual(attempt["status"], 200)
                    self.assertNotIn(session.VERSION, attempt["body"])
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.x.net_wm_state(window))

    def test_every_awkward_key_reaches_the_grant_check_as_sent(self):
        # Each key is what a page's script holds; the refusal names it as the shell read it.
        # Keys that only a request address would have bent (dot segments, escapes, query and
        # fragment marks, NUL) come back exactly; a lone surrogate, which is not Unicode,
        # comes back with U+FFFD in its place. Keys are written as JavaScript escapes.
        keys = [
            (r"", r""),
            (r".", r"."),
            (r"..", r".."),
            (r"a/../b", r"a/../b"),
            (r"%5F", r"%5F"),
            (r"x?y", r"x?y"),
            (r"x#y", r"x#y"),
            (r"desktop_version/", r"desktop_version/"),
            (r"desktop_version\u0000", r"desktop_version\u0000"),
            (r"desktop_\u7248\u672c", r"desktop_\u7248\u672c"),
            (r"desktop_version\ud800", r"desktop_version\ufffd"),
            (r"\udc00desktop_version", r"\ufffddesktop_version"),
        ]
        sent = ", ".join(f'"{key}"' for key, _ in keys)
        self.serve_portal("""
  const out = [];
  for (const key of [%s]) out.push(await call(key, {}));
  out.push(await call('desktop_version', {}));
  korvelReport('keys', out);
""" % sent)
        self.launch()
        report = self.server.wait_report("keys", timeout=60)
        self.assertEqual(len(report), len(keys) + 1)
        for (key, refused_as), answer in zip(keys, report):
            with self.subTest(key=key):
                expected = json.loads(f'"{refused_as}"')
                self.assertEqual(answer, {"ok": False, "error": refusal(expected)})
        self.assertEqual(report[-1], {"ok": True, "value": session.VERSION},
                         "the same transport still carries a granted key")

    def test_opaque_origin_pages_read_their_refusal_and_nothing_else(self):
        # A page whose origin is opaque ("null") is never granted anything: the refusal is the
        # one answer it can get, and it must be able to read it. A call without the invoke key
        # still gets no readable answer.
        self.server.route("/sandboxed", https_server.html(
            pages.page(CALL_HELPER + """
  let raw;
  try {
    const r = await fetch('korvel-ipc://localhost/',
                          {method: 'POST', body: 'guess\\n"desktop_version"\\n{}'});
    raw = {status: r.status, body: await r.text()};
  } catch (e) {
    raw = {failed: true};
  }
  korvelReport('sandboxed', {origin: String(self.origin),
                             version: await call('desktop_version', {}),
                             dotted: await call('..', {}), raw});
"""), headers={"Content-Security-Policy": "sandbox allow-scripts"}), host=session.PORTAL_HOST)
        self.server.route("/", https_server.redirect(session.PORTAL_URL + "sandboxed"),
                          host=session.PORTAL_HOST)
        self.launch()
        self.assertEqual(self.server.wait_report("sandboxed", timeout=60), {
            "origin": "null",
            "version": {"ok": False, "error": refusal("desktop_version")},
            "dotted": {"ok": False, "error": refusal("..")},
            "raw": {"failed": True},
        })

    def test_portal_page_reads_content_files_and_other_origins_cannot(self):
        fetch_script = """
  let result;
  try {
    const r = await fetch('%s' + 'index.html');
    const text = await r.text();
    result = {ok: true, status: r.status, type: r.type, isPage: text.includes('岱霖数字云')};
  } catch (e) {
    result = {ok: false};
  }
  korvelReport('%s', result);
"""
        self.server.route("/frame", https_server.html(pages.page(fetch_script % (CONTENT_BASE, "other"))),
                          host="evilkorvel.example")
        self.serve_portal(fetch_script % (CONTENT_BASE, "portal"),
                          body=f'<iframe src="{OTHER_ORIGIN}/frame"></iframe>')
        self.launch()
        portal = self.server.wait_report("portal", timeout=60)
        self.assertEqual(portal, {"ok": True, "status": 200, "type": "cors", "isPage": True},
                         "the content scheme allows the portal's origin")
        self.assertEqual(self.server.wait_report("other", timeout=60), {"ok": False},
                         "another origin is not allowed to read content files")


if __name__ == "__main__":
    session.main()
