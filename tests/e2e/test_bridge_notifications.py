#!/usr/bin/python3
"""desktop_notify end to end: the notification the desktop shows, and what a click on it does."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import pages, procs, session  # noqa: E402

LINK = '/oa/announcements?id=7&q="引号"\\x'

NOTIFY_PAGE = pages.page("""
  const clicks = [];
  await ShellBridge.event.listen('desktop-notification-activated', (e) => {
    clicks.push(e.payload);
    korvelReport('activated', clicks);
  });
  let result;
  try {
    result = {ok: true, value: await ShellBridge.core.invoke('desktop_notify',
        {title: '新通知', body: '点击查看详情', link: %s})};
  } catch (e) {
    result = {ok: false, error: e};
  }
  korvelReport('notified', result);
""" % json.dumps(LINK))


class NotificationTest(session.DesktopTestCase):
    with_tray_host = False

    def test_click_shows_the_window_and_hands_the_link_to_the_page(self):
        self.server.page("/", NOTIFY_PAGE, host=session.PORTAL_HOST)
        client = self.launch()
        window = self.wait_window(client)
        self.assertEqual(self.server.wait_report("notified", timeout=60),
                         {"ok": True, "value": None})
        note = self.desktop.notifications.wait_notification()
        self.assertEqual((note["summary"], note["body"]), ("新通知", "点击查看详情"))
        self.assertIn("default", note["action_keys"], "a click on the body is an action")
        self.assertEqual(note["hints"].get("desktop-entry"), session.APP_ID)
        self.assertEqual(json.loads(note["hints"].get("x-korvel-link", "null")), LINK,
                         "each extra entry travels as its JSON text")

        self.x.request_close(window)
        self.wait_state(window, viewable=False)
        self.desktop.notifications.invoke_action(note["id"])
        self.assertEqual(self.server.wait_report("activated", timeout=30), [LINK])
        self.wait_state(window, viewable=True)
        self.assertTrue(client.running())

    def test_dismissing_changes_nothing(self):
        self.server.page("/", NOTIFY_PAGE, host=session.PORTAL_HOST)
        client = self.launch()
        window = self.wait_window(client)
        self.server.wait_report("notified", timeout=60)
        note = self.desktop.notifications.wait_notification()
        self.x.request_close(window)
        self.wait_state(window, viewable=False)
        self.desktop.notifications.close(note["id"], self.desktop.notifications.DISMISSED)
        with self.assertRaises(TimeoutError):
            procs.wait_until(lambda: self.x.is_viewable(window), 3, "the window to stay hidden")
        self.assertEqual(self.server.reports("activated"), [])


# Every member of ShellBridge.notification that invokes a command, the key it must invoke, and
# how the page calls it. sendNotification invokes only when the page has no notification object.
NAMESPACE_CALLS = {
    "isPermissionGranted": ("is_permission_granted", "n.isPermissionGranted()"),
    "requestPermission": ("request_permission", "n.requestPermission()"),
    "sendNotification": ("notify", "withoutNotificationObject(() => n.sendNotification('t'))"),
    "registerActionTypes": ("register_action_types", "n.registerActionTypes([])"),
    "pending": ("get_pending", "n.pending()"),
    "cancel": ("cancel", "n.cancel([1])"),
    "cancelAll": ("cancel", "n.cancelAll()"),
    "active": ("get_active", "n.active()"),
    "removeActive": ("remove_active", "n.removeActive([{id: 1}])"),
    "removeAllActive": ("remove_active", "n.removeAllActive()"),
    "createChannel": ("create_channel", "n.createChannel({id: 'c', name: 'c'})"),
    "removeChannel": ("delete_channel", "n.removeChannel('c')"),
    "channels": ("list_channels", "n.channels()"),
    "onAction": ("register_listener", "n.onAction(() => {})"),
    "onNotificationReceived": ("register_listener", "n.onNotificationReceived(() => {})"),
}

NAMESPACE_PAGE = pages.page("""
  const n = ShellBridge.notification;
  const withoutNotificationObject = (send) => {
    const saved = window.Notification;
    window.Notification = undefined;
    try { return send(); } finally { window.Notification = saved; }
  };
  const calls = {%s};
  const results = {};
  for (const [name, start] of Object.entries(calls)) {
    try {
      results[name] = {ok: true, value: await start()};
    } catch (e) {
      results[name] = {ok: false, error: korvelText(e)};
    }
  }
  const functions = Object.keys(n).filter((name) => typeof n[name] === 'function');
  korvelReport('namespace', {functions, results});
""" % ", ".join(f"{name}: () => {source}" for name, (_key, source) in NAMESPACE_CALLS.items()))


class NotificationNamespaceTest(session.DesktopTestCase):
    with_tray_host = False

    def test_every_member_that_invokes_calls_its_own_key_and_is_refused(self):
        self.server.page("/", NAMESPACE_PAGE, host=session.PORTAL_HOST)
        self.launch()
        report = self.server.wait_report("namespace", timeout=60)
        self.assertEqual(sorted(report["functions"]), sorted(NAMESPACE_CALLS),
                         "every function of the namespace is in the table")
        for name, (key, _source) in NAMESPACE_CALLS.items():
            with self.subTest(member=name):
                self.assertEqual(report["results"][name], {
                    "ok": False,
                    "error": f"Command plugin:notification|{key} not allowed by ACL"})
        self.assertEqual(self.desktop.notifications.notifications(), [],
                         "nothing reached the desktop")


class NoNotificationServiceTest(session.DesktopTestCase):
    with_tray_host = False
    with_notifications = False

    def test_call_is_rejected_with_the_service_error(self):
        self.server.page("/", NOTIFY_PAGE, host=session.PORTAL_HOST)
        self.launch()
        result = self.server.wait_report("notified", timeout=60)
        self.assertFalse(result["ok"])
        self.assertIsInstance(result["error"], str)
        self.assertIn("org.freedesktop.Notifications", result["error"])


if __name__ == "__main__":
    session.main()
