"""Reads and drives X11 windows through libX11 (ctypes), as a window manager or a user would.

Only what the tests need: window lists, properties, geometry, map state, the EWMH requests for
close/minimise/activate, a resize request that the window manager has to constrain, and real
pointer input.
"""

import ctypes
import ctypes.util
import os
import subprocess
import threading
from dataclasses import dataclass

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong

ANY_PROPERTY_TYPE = 0
CLIENT_MESSAGE = 33
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
ICONIC_STATE = 3
IS_UNMAPPED, IS_UNVIEWABLE, IS_VIEWABLE = 0, 1, 2
P_MIN_SIZE = 1 << 4
P_POSITION = 1 << 2
US_POSITION = 1 << 0


class _ClientMessageData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", _ClientMessageData)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", Window), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = Atom
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetAtomName.restype = ctypes.c_void_p
_x11.XGetAtomName.argtypes = [ctypes.c_void_p, Atom]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window),
                            ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_void_p),
                            ctypes.POINTER(ctypes.c_uint)]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window,
                                      ctypes.POINTER(_XWindowAttributes)]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int,
                                       ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long,
                            ctypes.POINTER(_XEvent)]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

# A window that disappears between listing and reading must not end the test process.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_x11.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))


@dataclass(frozen=True)
class Geometry:
    x: int  # of the window's inside, relative to the root window
    y: int
    width: int
    height: int


class XDisplay:
    """One connection to an X display; every method is safe to call from any thread."""

    def __init__(self, name):
        self._lock = threading.Lock()
        self._dpy = _x11.XOpenDisplay(name.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open X display {name}")
        self.root = _x11.XDefaultRootWindow(self._dpy)
        self._atoms = {}

    def close(self):
        with self._lock:
            if self._dpy:
                _x11.XCloseDisplay(self._dpy)
                self._dpy = None

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = _x11.XInternAtom(self._dpy, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        pointer = _x11.XGetAtomName(self._dpy, atom)
        if not pointer:
            return None
        name = ctypes.string_at(pointer).decode()
        _x11.XFree(pointer)
        return name

    # --- reading ------------------------------------------------------------------------------

    def property(self, window, name):
        """(type name, format, values) or None; format 8 gives bytes, 32 gives a list of ints."""
        with self._lock:
            kind, fmt, count, after = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
            data = ctypes.c_void_p()
            status = _x11.XGetWindowProperty(self._dpy, window, self.atom(name), 0, 1 << 20, 0,
                                             ANY_PROPERTY_TYPE, ctypes.byref(kind),
                                             ctypes.byref(fmt), ctypes.byref(count),
                                             ctypes.byref(after), ctypes.byref(data))
            if status != 0 or kind.value == 0:
                if data:
                    _x11.XFree(data)
                return None
            try:
                if fmt.value == 8:
                    values = ctypes.string_at(data, count.value)
                elif fmt.value == 16:
                    values = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_short))[:count.value])
                else:  # 32-bit items are longs in Xlib's client-side representation
                    values = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
            finally:
                _x11.XFree(data)
            return self.atom_name(kind.value), fmt.value, values

    def cardinals(self, window, name):
        found = self.property(window, name)
        return found[2] if found and found[1] == 32 else []

    def atoms(self, window, name):
        return [self.atom_name(a) for a in self.cardinals(window, name)]

    def text(self, window, name="_NET_WM_NAME"):
        found = self.property(window, name)
        if not found or found[1] != 8:
            return None
        return found[2].decode("utf-8", "replace")

    def title(self, window):
        title = self.text(window, "_NET_WM_NAME")
        return title if title is not None else self.text(window, "WM_NAME")

    def wm_class(self, window):
        found = self.property(window, "WM_CLASS")
        return tuple(p.decode() for p in found[2].split(b"\0") if p) if found else ()

    def pid(self, window):
        values = self.cardinals(window, "_NET_WM_PID")
        return values[0] if values else None

    def children(self, window):
        with self._lock:
            root, parent = Window(), Window()
            kids, count = ctypes.c_void_p(), ctypes.c_uint()
            if not _x11.XQueryTree(self._dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(kids), ctypes.byref(count)):
                return []
            found = list(ctypes.cast(kids, ctypes.POINTER(Window))[:count.value]) if kids else []
            if kids:
                _x11.XFree(kids)
            return found

    def all_windows(self):
        """Every window on the display, depth first (client windows sit inside WM frames)."""
        found, todo = [], [self.root]
        while todo:
            window = todo.pop()
            kids = self.children(window)
            found.extend(kids)
            todo.extend(kids)
        return found

    def managed_windows(self):
        """The window manager's list of the client windows it manages (mapped or minimised)."""
        return self.cardinals(self.root, "_NET_CLIENT_LIST")

    def active_window(self):
        values = self.cardinals(self.root, "_NET_ACTIVE_WINDOW")
        return values[0] if values else None

    def map_state(self, window):
        with self._lock:
            attributes = _XWindowAttributes()
            if not _x11.XGetWindowAttributes(self._dpy, window, ctypes.byref(attributes)):
                return None
            return attributes.map_state

    def is_viewable(self, window):
        return self.map_state(window) == IS_VIEWABLE

    def geometry(self, window):
        with self._lock:
            attributes = _XWindowAttributes()
            if not _x11.XGetWindowAttributes(self._dpy, window, ctypes.byref(attributes)):
                return None
            x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
            _x11.XTranslateCoordinates(self._dpy, window, self.root, 0, 0, ctypes.byref(x),
                                       ctypes.byref(y), ctypes.byref(child))
            return Geometry(x.value, y.value, attributes.width, attributes.height)

    def net_wm_state(self, window):
        return set(self.atoms(window, "_NET_WM_STATE"))

    def wm_state(self, window):
        """ICCCM WM_STATE: 1 normal, 3 iconic, 0 withdrawn, None when never managed."""
        values = self.cardinals(window, "WM_STATE")
        return values[0] if values else None

    def motif_decorations(self, window):
        """The decorations field of _MOTIF_WM_HINTS, or None when the hint does not set it."""
        values = self.cardinals(window, "_MOTIF_WM_HINTS")
        motif_decorations_flag = 1 << 1
        if len(values) >= 3 and values[0] & motif_decorations_flag:
            return values[2]
        return None

    def normal_hints(self, window):
        """WM_NORMAL_HINTS as a dict: flags, min_width, min_height (when PMinSize is set)."""
        values = self.cardinals(window, "WM_NORMAL_HINTS")
        if not values:
            return {}
        hints = {"flags": values[0]}
        if values[0] & P_MIN_SIZE and len(values) > 6:
            hints["min_width"], hints["min_height"] = values[5], values[6]
        return hints

    # --- requests, as a pager or a user's click would send them -------------------------------

    def _send_to_root(self, window, message, *data):
        with self._lock:
            event = _XEvent()
            event.xclient.type = CLIENT_MESSAGE
            event.xclient.send_event = 1
            event.xclient.window = window
            event.xclient.message_type = self.atom(message)
            event.xclient.format = 32
            for i, value in enumerate(data):
                event.xclient.data.l[i] = value
            _x11.XSendEvent(self._dpy, self.root, 0,
                            SUBSTRUCTURE_REDIRECT_MASK | SUBSTRUCTURE_NOTIFY_MASK,
                            ctypes.byref(event))
            _x11.XSync(self._dpy, 0)

    def request_close(self, window):
        """A close request through the window manager (what a title bar's close button does)."""
        source_pager = 2
        self._send_to_root(window, "_NET_CLOSE_WINDOW", 0, source_pager)

    def request_minimise(self, window):
        self._send_to_root(window, "WM_CHANGE_STATE", ICONIC_STATE)

    def request_activate(self, window):
        self._send_to_root(window, "_NET_ACTIVE_WINDOW", 2, 0, 0)

    def request_resize(self, window, width, height):
        """_NET_MOVERESIZE_WINDOW with only width and height; the WM applies the size hints."""
        width_flag, height_flag, source_pager = 1 << 10, 1 << 11, 2 << 12
        self._send_to_root(window, "_NET_MOVERESIZE_WINDOW",
                           width_flag | height_flag | source_pager, 0, 0, width, height)

    def request_maximise(self, window, on=True):
        add, remove = 1, 0
        self._send_to_root(window, "_NET_WM_STATE", add if on else remove,
                           self.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                           self.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2)


def pointer(env, *commands):
    """Real pointer input through the X test extension (xdotool commands), on the display that
    `env` names."""
    subprocess.run(["xdotool", *commands], env={**os.environ, **env}, check=True, timeout=20)


def press_drag(env, x, y, dx, dy, steps=10):
    """Left press at root position (x, y), a move by (dx, dy) in `steps` motions, release."""
    pointer(env, "mousemove", "--sync", str(x), str(y))
    pointer(env, "mousedown", "1")
    for step in range(1, steps + 1):
        pointer(env, "mousemove", "--sync", str(x + dx * step // steps),
                str(y + dy * step // steps))
    pointer(env, "mouseup", "1")
