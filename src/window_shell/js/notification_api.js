// The notification component's page API: a read-only `notification` namespace on
// `ShellBridge`. Outside the shell (no `ShellBridge`) it does nothing.
(function () {
  "use strict";
  const bridge = window.ShellBridge;
  if (!bridge || bridge.notification) return;
  const invoke = bridge.core.invoke;
  const Channel = bridge.core.Channel;
  const internal = window.__KORVEL_INTERNAL__;
  const call = (command, args = {}) => invoke("plugin:notification|" + command, args);

  const Importance = Object.freeze({ None: 0, Min: 1, Low: 2, Default: 3, High: 4 });
  const Visibility = Object.freeze({ Secret: -1, Private: 0, Public: 1 });

  async function isPermissionGranted() {
    if (window.Notification && window.Notification.permission !== "default") {
      return window.Notification.permission === "granted";
    }
    return call("is_permission_granted");
  }

  async function requestPermission() {
    return call("request_permission");
  }

  // Sends through the page's notification object, which the component backs; without one, the
  // command's answer (or refusal) is the caller's to handle.
  function sendNotification(options) {
    const request = typeof options === "string" ? { title: options } : options || {};
    if (window.Notification) {
      try {
        new window.Notification(request.title || "", request);
        return undefined;
      } catch (error) {
        // The engine refused the object (no permission): fall back to the command.
      }
    }
    return call("notify", { options: request });
  }

  // The component's own events reach the page through a channel that the component registers,
  // never through the page's event listeners.
  async function addListener(event, handler) {
    const channel = new Channel((payload) => handler(payload));
    try {
      await call("register_listener", { event, handler: channel });
    } catch (error) {
      if (internal) internal.unregisterCallback(channel.id);
      throw error;
    }
    return { unregister: () => call("remove_listener", { event, channelId: channel.id }) };
  }

  const onAction = (handler) => addListener("actionPerformed", handler);
  const onNotificationReceived = (handler) => addListener("notification", handler);

  const notification = Object.freeze({
    Importance,
    Visibility,
    isPermissionGranted,
    requestPermission,
    sendNotification,
    registerActionTypes: (types) => call("register_action_types", { types }),
    pending: () => call("get_pending"),
    cancel: (notifications) => call("cancel", { notifications }),
    cancelAll: () => call("cancel"),
    active: () => call("get_active"),
    removeActive: (notifications) => call("remove_active", { notifications }),
    removeAllActive: () => call("remove_active"),
    createChannel: (channel) => call("create_channel", { ...channel }),
    removeChannel: (id) => call("delete_channel", { id }),
    channels: () => call("list_channels"),
    onAction,
    onNotificationReceived,
  });

  Object.defineProperty(bridge, "notification", {
    value: notification,
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
