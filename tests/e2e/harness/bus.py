"""A private session bus for one test, and the desktop services the client talks to on it.

The fixtures run on a GLib main loop in a thread of their own; tests call their methods from the
test thread (GDBus connections are thread-safe) and read what they recorded under a lock.
"""

import os
import subprocess
import threading
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from . import procs  # noqa: E402

_BUS_CONF = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                         "session-bus.conf")


class PrivateBus:
    """dbus-daemon with no service folders (nothing is auto-started), on a socket in `folder`."""

    def __init__(self, folder):
        self._folder = folder
        self.address = None
        self._daemon = None

    def start(self):
        socket_path = os.path.join(self._folder, "session-bus")
        self._daemon = procs.spawn(
            ["dbus-daemon", "--config-file", _BUS_CONF, "--address", f"unix:path={socket_path}",
             "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, log=os.path.join(self._folder, "bus.log"))
        self.address = self._daemon.stdout.readline().decode().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start; see bus.log")
        return self

    def stop(self):
        if self._daemon:
            procs.end(self._daemon, grace=1.0)


class FixtureLoop:
    """One bus connection with a GLib main loop in a thread, for the fixtures below."""

    def __init__(self, address):
        self._address = address
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._setups = []
        self.connection = None
        self._thread = threading.Thread(target=self._run, name="bus-fixtures", daemon=True)

    def start(self, *fixtures):
        self._setups = list(fixtures)
        self._thread.start()
        if not self._ready.wait(20):
            raise RuntimeError("bus fixtures did not come up")
        if self._error:
            raise self._error
        return self

    _error = None

    def _run(self):
        self._context.push_thread_default()
        try:
            flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                     Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
            self.connection = Gio.DBusConnection.new_for_address_sync(self._address, flags, None,
                                                                      None)
            for fixture in self._setups:
                fixture.attach(self.connection)
        except Exception as error:  # handed to start(), which raises it in the test thread
            self._error = error
        self._ready.set()
        if self._error is None:
            self._loop.run()
        self._context.pop_thread_default()

    def stop(self):
        if self._thread.is_alive():
            self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
            self._thread.join(5)
        if self.connection:
            self.connection.close_sync(None)


def request_name(connection, name):
    do_not_queue = 4
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "RequestName",
                                 GLib.Variant("(su)", (name, do_not_queue)), None,
                                 Gio.DBusCallFlags.NONE, 5000, None)
    primary_owner = 1
    if reply.unpack()[0] != primary_owner:
        raise RuntimeError(f"could not own {name} on the test bus")


class _Service:
    """An exported object: subclasses give XML, and methods named dbus_<Method> / prop_<Name>."""

    XML = ""
    PATH = "/"

    def __init__(self):
        self._lock = threading.Condition()
        self.connection = None
        self._interface = Gio.DBusNodeInfo.new_for_xml(self.XML).interfaces[0]

    def attach(self, connection):
        self.connection = connection
        connection.register_object(self.PATH, self._interface, self._on_call, self._on_get, None)

    def _on_call(self, connection, sender, path, interface, method, args, invocation):
        try:
            result = getattr(self, "dbus_" + method)(sender, *args.unpack())
        except Exception as error:  # a broken fixture answers with an error, never hangs a call
            invocation.return_dbus_error("org.korvel.Test.Error",
                                         f"{type(error).__name__}: {error}")
            return
        invocation.return_value(result)

    def _on_get(self, connection, sender, path, interface, name):
        return getattr(self, "prop_" + name)()

    def emit(self, name, signature, values, destination=None):
        self.connection.emit_signal(destination, self.PATH, self._interface.name, name,
                                    GLib.Variant(signature, values))

    def wait_for(self, probe, timeout, what):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = probe()
                if found:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"{what} did not happen within {timeout} s")
                self._lock.wait(min(left, 0.5))


class NotificationServer(_Service):
    """org.freedesktop.Notifications: records every Notify; the test can click or close one.

    `capabilities` is what GetCapabilities advertises ("body-markup" among them or not). With
    `hold_notify` set, Notify calls are recorded but left unanswered, as by a service that hangs:
    `held()` lists them and `release_held()` answers them with an error.
    """

    NAME = "org.freedesktop.Notifications"
    PATH = "/org/freedesktop/Notifications"
    XML = """<node><interface name="org.freedesktop.Notifications">
      <method name="GetCapabilities"><arg direction="out" type="as"/></method>
      <method name="Notify">
        <arg direction="in" type="s" name="app_name"/>
        <arg direction="in" type="u" name="replaces_id"/>
        <arg direction="in" type="s" name="app_icon"/>
        <arg direction="in" type="s" name="summary"/>
        <arg direction="in" type="s" name="body"/>
        <arg direction="in" type="as" name="actions"/>
        <arg direction="in" type="a{sv}" name="hints"/>
        <arg direction="in" type="i" name="expire_timeout"/>
        <arg direction="out" type="u"/>
      </method>
      <method name="CloseNotification"><arg direction="in" type="u"/></method>
      <method name="GetServerInformation">
        <arg direction="out" type="s"/><arg direction="out" type="s"/>
        <arg direction="out" type="s"/><arg direction="out" type="s"/>
      </method>
      <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
      <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    </interface></node>"""

    # Reasons of NotificationClosed.
    EXPIRED, DISMISSED, CLOSED_BY_CALL, UNDEFINED = 1, 2, 3, 4

    def __init__(self, capabilities=("actions", "body")):
        super().__init__()
        self.capabilities = list(capabilities)
        self.hold_notify = False
        self._notes = []
        self._held = []  # (what Notify received, its unanswered invocation)
        self._next_id = 1

    def _on_call(self, connection, sender, path, interface, method, args, invocation):
        if method == "Notify" and self.hold_notify:
            _app, _replaces, _icon, summary, body, _actions, hints, _expire = args.unpack()
            with self._lock:
                self._held.append(({"summary": summary, "body": body, "hints": hints},
                                   invocation))
                self._lock.notify_all()
            return
        super()._on_call(connection, sender, path, interface, method, args, invocation)

    def attach(self, connection):
        super().attach(connection)
        request_name(connection, self.NAME)

    def dbus_GetCapabilities(self, sender):
        return GLib.Variant("(as)", (self.capabilities,))

    def dbus_GetServerInformation(self, sender):
        return GLib.Variant("(ssss)", ("korvel-test-notifications", "KORVEL tests", "1.0", "1.2"))

    def dbus_Notify(self, sender, app_name, replaces_id, app_icon, summary, body, actions, hints,
                    expire_timeout):
        with self._lock:
            note_id = replaces_id or self._next_id
            if not replaces_id:
                self._next_id += 1
            self._notes.append({
                "id": note_id, "sender": sender, "app_name": app_name, "replaces_id": replaces_id,
                "app_icon": app_icon, "summary": summary, "body": body,
                # "actions" is a flat list of key, label pairs
                "actions": dict(zip(actions[0::2], actions[1::2])), "action_keys": actions[0::2],
                "hints": hints, "expire_timeout": expire_timeout, "closed": None})
            self._lock.notify_all()
        return GLib.Variant("(u)", (note_id,))

    def dbus_CloseNotification(self, sender, note_id):
        self.close(note_id, self.CLOSED_BY_CALL)
        return None

    # --- for the test -------------------------------------------------------------------------

    def notifications(self):
        with self._lock:
            return [dict(n) for n in self._notes]

    def held(self):
        with self._lock:
            return [dict(received) for received, _invocation in self._held]

    def wait_held(self, count=1, timeout=30.0):
        """What the count-th unanswered Notify received (1-based)."""
        return dict(self.wait_for(lambda: len(self._held) >= count and self._held[count - 1][0],
                                  timeout, f"held Notify #{count}"))

    def release_held(self, error_name, message):
        """Answers every held Notify with the D-Bus error `error_name`."""
        with self._lock:
            held, self._held = self._held, []
        for _received, invocation in held:
            invocation.return_dbus_error(error_name, message)
        return len(held)

    def wait_notification(self, count=1, timeout=20.0):
        """The count-th notification shown (1-based)."""
        return dict(self.wait_for(lambda: len(self._notes) >= count and self._notes[count - 1],
                                  timeout, f"notification #{count}"))

    def invoke_action(self, note_id, action="default"):
        """What a click does: ActionInvoked, then NotificationClosed (dismissed by the user)."""
        self.emit("ActionInvoked", "(us)", (note_id, action))
        self.close(note_id, self.DISMISSED)

    def close(self, note_id, reason=EXPIRED):
        with self._lock:
            for note in self._notes:
                if note["id"] == note_id and note["closed"] is None:
                    note["closed"] = reason
        self.emit("NotificationClosed", "(uu)", (note_id, reason))


class StatusNotifierWatcher(_Service):
    """org.kde.StatusNotifierWatcher with a host already registered, so tray items register
    over D-Bus instead of falling back to an XEmbed tray icon."""

    NAME = "org.kde.StatusNotifierWatcher"
    PATH = "/StatusNotifierWatcher"
    XML = """<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg direction="in" type="s"/></method>
      <method name="RegisterStatusNotifierHost"><arg direction="in" type="s"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
      <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
      <signal name="StatusNotifierHostRegistered"/>
      <signal name="StatusNotifierHostUnregistered"/>
    </interface></node>"""

    def __init__(self):
        super().__init__()
        self._items = []  # (bus name, object path)

    def attach(self, connection):
        super().attach(connection)
        request_name(connection, self.NAME)
        request_name(connection, f"org.kde.StatusNotifierHost-{os.getpid()}")
        connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                    "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                    Gio.DBusSignalFlags.NONE, self._on_owner_changed)

    def dbus_RegisterStatusNotifierItem(self, sender, service):
        # Items register either their object path (the sender is the bus name) or a bus name.
        item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        with self._lock:
            if item not in self._items:
                self._items.append(item)
            self._lock.notify_all()
        self.emit("StatusNotifierItemRegistered", "(s)", (item[0] + item[1],))
        return None

    def dbus_RegisterStatusNotifierHost(self, sender, service):
        return None

    def prop_RegisteredStatusNotifierItems(self):
        with self._lock:
            return GLib.Variant("as", [name + path for name, path in self._items])

    def prop_IsStatusNotifierHostRegistered(self):
        return GLib.Variant("b", True)

    def prop_ProtocolVersion(self):
        return GLib.Variant("i", 0)

    def _on_owner_changed(self, connection, sender, path, interface, signal, args):
        name, _old, new = args.unpack()
        if new:
            return
        with self._lock:
            gone = [item for item in self._items if item[0] == name]
            self._items = [item for item in self._items if item[0] != name]
            self._lock.notify_all()
        for item in gone:
            self.emit("StatusNotifierItemUnregistered", "(s)", (item[0] + item[1],))

    # --- for the test -------------------------------------------------------------------------

    def items(self):
        with self._lock:
            return list(self._items)

    def wait_item(self, timeout=30.0):
        return self.wait_for(lambda: self._items and self._items[0], timeout,
                             "a tray item registering with the watcher")


class TrayItem:
    """A registered StatusNotifierItem and its com.canonical.dbusmenu menu, read as a host does."""

    def __init__(self, connection, bus_name, path):
        self._connection = connection
        self.bus_name = bus_name
        self.path = path

    def _call(self, path, interface, method, args, reply_type=None):
        reply = self._connection.call_sync(self.bus_name, path, interface, method, args,
                                           GLib.VariantType(reply_type) if reply_type else None,
                                           Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack() if reply is not None else None

    def properties(self):
        return self._call(self.path, "org.freedesktop.DBus.Properties", "GetAll",
                          GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)))[0]

    def icon_file(self):
        """The image file a tray host would show for IconName, looked up in IconThemePath the way
        an icon theme lookup does (any size folder); None when the item gives no findable file."""
        props = self.properties()
        name, theme_path = props.get("IconName", ""), props.get("IconThemePath", "")
        if os.path.isabs(name):
            return name if os.path.isfile(name) else None
        if not name or not theme_path:
            return None
        for folder, _dirs, files in sorted(os.walk(theme_path)):
            for extension in (".png", ".svg", ".xpm"):
                if name + extension in files:
                    return os.path.join(folder, name + extension)
        return None

    def menu_path(self):
        return self.properties()["Menu"]

    def menu(self):
        """The menu's top-level entries: dicts with id, label, visible, enabled, type, children."""
        _revision, layout = self._call(self.menu_path(), "com.canonical.dbusmenu", "GetLayout",
                                       GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [_entry(child) for child in layout[2]]

    def about_to_show(self, item_id=0):
        self._call(self.menu_path(), "com.canonical.dbusmenu", "AboutToShow",
                   GLib.Variant("(i)", (item_id,)))

    def click(self, item_id):
        """A click on a menu entry, as a tray host sends it."""
        try:
            self._call(self.menu_path(), "com.canonical.dbusmenu", "Event",
                       GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0),
                                               int(time.time()) & 0xFFFFFFFF)))
        except GLib.Error as error:
            # An entry that ends the application may end it before the reply is sent; a host
            # does not wait for the reply either.
            if "NoReply" not in (error.message or ""):
                raise

    def click_label(self, label):
        entry = next((e for e in self.menu() if e["label"] == label), None)
        if entry is None:
            raise AssertionError(f"no tray menu entry labelled {label!r}")
        self.click(entry["id"])


def _entry(node):
    # GetLayout's av children unpack to (id, props, children) tuples.
    item_id, props, children = node
    return {"id": item_id, "label": props.get("label", ""),
            "visible": props.get("visible", True), "enabled": props.get("enabled", True),
            "type": props.get("type", "standard"), "shortcut": props.get("shortcut"),
            "children": [_entry(c) for c in children]}
