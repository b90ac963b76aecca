#!/usr/bin/python3
"""Notifications from a portal page, as the desktop and the user see them: what the notification
server receives, what a click on each one does to window main, and which link the page gets back."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import pages, procs, session  # noqa: E402

# Links that must come back byte for byte: JSON's own quoting, escapes, non-ASCII text, text
# that looks like JSON, and the empty link.
LINKS = [
    '/oa/notice?id=7&q="引号"\\x\\"y',
    "/文档/年度报告 2026 📄?页=3#第二节",
    "",
    '{"link": "nested", "n": [1, 2]}',
    "line\nbreak\ttab\u0001end",
]

# The page listens first, then shows one notification per link (numbered in the title, so that
# the test can tell them apart) and reports every activation it receives, in order.
NOTIFY_PAGE = pages.page("""
  const links = %s;
  const activated = [];
  await ShellBridge.event.listen('desktop-notification-activated', (e) => {
    activated.push({event: e.event, payload: e.payload});
    korvelReport('activated', activated);
  });
  const results = [];
  for (let i = 0; i < links.length; i++) {
    try {
      results.push({ok: true, value: await ShellBridge.core.invoke('desktop_notify',
          {title: '通知 ' + i, body: '正文 ' + i, link: links[i]})});
    } catch (e) {
      results.push({ok: false, error: e});
    }
  }
  korvelReport('notified', results);
""" % json.dumps(LINKS))

HIDDEN = "_NET_WM_STATE_HIDDEN"


class NotificationClickTest(session.DesktopTestCase):
    with_tray_host = False

    def start(self):
        self.server.page("/", NOTIFY_PAGE, host=session.PORTAL_HOST)
        self.client = self.launch()
        self.window = self.wait_window(self.client)
        self.assertEqual(self.server.wait_report("notified", timeout=60),
                         [{"ok": True, "value": None}] * len(LINKS))
        notes = [self.desktop.notifications.wait_notification(i + 1) for i in range(len(LINKS))]
        return {note["summary"]: note for note in notes}

    def assert_shown_and_focused(self):
        self.wait_state(self.window, viewable=True)
        self.assertNotIn(HIDDEN, self.x.net_wm_state(self.window), "unminimised")
        procs.wait_until(lambda: self.x.active_window() == self.window, 10,
                         "window main taking the focus")

    def test_notifications_reach_the_desktop_as_sent(self):
        notes = self.start()
        self.assertEqual(sorted(notes), sorted(f"通知 {i}" for i in range(len(LINKS))))
        for i, link in enumerate(LINKS):
            with self.subTest(link=link):
                note = notes[f"通知 {i}"]
                self.assertEqual(note["body"], f"正文 {i}")
                self.assertEqual(note["hints"].get("desktop-entry"), session.APP_ID)
                self.assertIn("default", note["action_keys"])
                self.assertEqual(json.loads(note["hints"]["x-korvel-link"]), link)

    def test_click_brings_window_main_back_and_hands_the_page_its_link(self):
        notes = self.start()
        # Each click finds the window in another state; the state cycles through all three.
        states = [("hidden", self.x.request_close), ("minimised", self.x.request_minimise),
                  ("shown", None)]
        for i, link in enumerate(LINKS):
            name, change = states[i % len(states)]
            with self.subTest(link=link, window=name):
                if change:
                    change(self.window)
                    self.wait_state(self.window, viewable=False)
                self.desktop.notifications.invoke_action(notes[f"通知 {i}"]["id"])
                activated = self.server.wait_report("activated", timeout=30, count=i + 1)
                self.assertEqual(activated[-1],
                                 {"event": "desktop-notification-activated", "payload": link})
                self.assertEqual(len(activated), i + 1, "one event per click")
                self.assert_shown_and_focused()
        self.assertEqual(len(self.server.requests("/", host=session.PORTAL_HOST)), 1,
                         "the same page, not reloaded")
        self.assertTrue(self.client.running())

    def test_dismissal_and_other_actions_change_nothing(self):
        notes = self.start()
        self.x.request_close(self.window)
        self.wait_state(self.window, viewable=False)
        server = self.desktop.notifications
        server.close(notes["通知 0"]["id"], server.DISMISSED)
        server.close(notes["通知 1"]["id"], server.EXPIRED)
        server.emit("ActionInvoked", "(us)", (notes["通知 2"]["id"], "snooze"))
        with self.assertRaises(TimeoutError):
            procs.wait_until(lambda: self.x.is_viewable(self.window), 3,
                             "the window to stay hidden")
        self.assertEqual(self.server.reports("activated"), [])
        # The client still handles a real click afterwards.
        server.invoke_action(notes["通知 3"]["id"])
        self.assertEqual(self.server.wait_report("activated", timeout=30),
                         [{"event": "desktop-notification-activated", "payload": LINKS[3]}])
        self.assert_shown_and_focused()


class NotifyArgumentsTest(session.DesktopTestCase):
    with_tray_host = False

    def test_version_and_argument_errors_through_the_real_bridge(self):
        self.server.page("/", pages.page("""
  const call = (cmd, args) => ShellBridge.core.invoke(cmd, args)
      .then(v => ({ok: true, value: v}), e => ({ok: false, error: e}));
  korvelReport('calls', {
    version: await call('desktop_version', {}),
    versionWithArgs: await call('desktop_version', {title: 1, link: [null]}),
    noLink: await call('desktop_notify', {title: 't', body: 'b'}),
    numberTitle: await call('desktop_notify', {title: 5, body: 'b', link: 'l'}),
    nullBody: await call('desktop_notify', {title: 't', body: null, link: 'l'}),
  });
"""), host=session.PORTAL_HOST)
        self.launch()
        calls = self.server.wait_report("calls", timeout=60)
        prefix = "invalid args `{}` for command `desktop_notify`: "
        self.assertEqual(calls, {
            "version": {"ok": True, "value": session.VERSION},
            "versionWithArgs": {"ok": True, "value": session.VERSION},
            "noLink": {"ok": False, "error": prefix.format("link") +
                       "command desktop_notify missing required key link"},
            "numberTitle": {"ok": False, "error": prefix.format("title") +
                            "invalid type: integer `5`, expected a string"},
            "nullBody": {"ok": False, "error": prefix.format("body") +
                         "invalid type: null, expected a string"},
        })
        self.assertEqual(self.desktop.notifications.notifications(), [],
                         "a rejected call shows nothing")


# The page starts a notification and, without waiting for it, asks for the version; each answer
# is reported as it comes.
PENDING_PAGE = pages.page("""
  const settle = (p) => p.then(v => ({ok: true, value: v}), e => ({ok: false, error: korvelText(e)}));
  const notified = settle(ShellBridge.core.invoke('desktop_notify',
      {title: '新通知', body: '正文', link: '/x'}));
  korvelReport('version', await settle(ShellBridge.core.invoke('desktop_version', {})));
  korvelReport('notified', await notified);
""")


class UnansweringServiceTest(session.DesktopTestCase):
    """A notification service that owns the name but does not answer Notify."""

    def start(self):
        self.desktop.notifications.hold_notify = True
        self.server.page("/", PENDING_PAGE, host=session.PORTAL_HOST)
        client = self.launch()
        window = self.wait_window(client)
        held = self.desktop.notifications.wait_held(timeout=60)
        self.assertEqual((held["summary"], held["body"]), ("新通知", "正文"))
        return client, window

    def test_window_tray_and_bridge_answer_while_notify_waits(self):
        client, window = self.start()
        self.assertEqual(self.server.wait_report("version", timeout=30),
                         {"ok": True, "value": session.VERSION})
        self.assertEqual(self.server.reports("notified"), [], "notify is still waiting")
        self.assertIn("打开岱霖数字云", [e["label"] for e in self.desktop.tray_item().menu()])
        self.x.request_close(window)
        self.wait_state(window, viewable=False)
        self.assertEqual(len(self.desktop.notifications.held()), 1, "still unanswered")
        self.assertEqual(self.server.reports("notified"), [])

        self.desktop.notifications.release_held("org.korvel.Test.Busy", "通知服务正忙")
        notified = self.server.wait_report("notified", timeout=30)
        self.assertFalse(notified["ok"])
        self.assertIn("通知服务正忙", notified["error"], "the service's own error")
        self.assertTrue(client.running())

    def test_a_notify_never_answered_is_rejected_when_the_bus_gives_up(self):
        client, _window = self.start()
        self.server.wait_report("version", timeout=30)
        notified = self.server.wait_report("notified", timeout=120)
        self.assertFalse(notified["ok"])
        self.assertIn("Timeout", notified["error"])
        self.assertTrue(client.running())


MARKUP_TITLE = "<b>库存</b> & 提醒"
MARKUP_BODY = "库存<10 & 待处理 <i>加急</i> &amp;"

MARKUP_PAGE = pages.page(pages.invoke_script(
    "notified", "desktop_notify",
    json.dumps({"title": MARKUP_TITLE, "body": MARKUP_BODY, "link": "/m"})))


class BodyMarkupTest(session.DesktopTestCase):
    """What the service receives, for a service that reads markup in bodies and one that does not."""

    with_tray_host = False

    def received_with(self, capabilities):
        self.desktop.notifications.capabilities = list(capabilities)
        self.server.page("/", MARKUP_PAGE, host=session.PORTAL_HOST)
        self.launch()
        self.assertEqual(self.server.wait_report("notified", timeout=60),
                         {"ok": True, "value": None})
        return self.desktop.notifications.wait_notification()

    def test_a_service_that_reads_body_markup_gets_the_body_escaped(self):
        note = self.received_with(("actions", "body", "body-markup"))
        self.assertEqual(note["body"],
                         "库存&lt;10 &amp; 待处理 &lt;i&gt;加急&lt;/i&gt; &amp;amp;")
        self.assertEqual(note["summary"], MARKUP_TITLE, "the summary is plain text")

    def test_a_service_without_body_markup_gets_the_text_as_sent(self):
        note = self.received_with(("actions", "body"))
        self.assertEqual((note["summary"], note["body"]), (MARKUP_TITLE, MARKUP_BODY))


class NoNotificationServiceTest(session.DesktopTestCase):
    with_tray_host = False
    with_notifications = False

    def test_notify_is_rejected_and_the_client_keeps_answering(self):
        self.server.page("/", pages.page("""
  const call = (cmd, args) => ShellBridge.core.invoke(cmd, args)
      .then(v => ({ok: true, value: v}), e => ({ok: false, error: e}));
  const args = {title: '新通知', body: '正文', link: '/x'};
  korvelReport('calls', {first: await call('desktop_notify', args),
                         second: await call('desktop_notify', args),
                         version: await call('desktop_version', {})});
"""), host=session.PORTAL_HOST)
        client = self.launch()
        calls = self.server.wait_report("calls", timeout=90)
        for name in ("first", "second"):
            with self.subTest(name):
                self.assertFalse(calls[name]["ok"])
                self.assertIsInstance(calls[name]["error"], str)
                self.assertNotEqual(calls[name]["error"].strip(), "")
        self.assertEqual(calls["version"], {"ok": True, "value": session.VERSION})
        self.assertTrue(client.running())


if __name__ == "__main__":
    session.main()
