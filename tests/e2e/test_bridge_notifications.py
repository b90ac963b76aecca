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
