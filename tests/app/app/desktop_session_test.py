#!/usr/bin/python3
"""The program against a desktop session double on a private session bus: a
notification server and a status-notifier host that reads the tray item and
its menu and clicks it like a panel would.

    desktop_session_test.py PROGRAM     (under scripts/with-display.sh)
"""
import ctypes
import os
import subprocess
import sys
import tempfile

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NOTIFICATIONS_XML = """<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>"""

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

GUARD_SECONDS = 60  # only stops a hung run


class Session:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.notifications = []
        self.items = []
        self._export("org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS_XML,
                     self._notifications_call, None)
        self._export("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", WATCHER_XML,
                     self._watcher_call, self._watcher_property)

    def _export(self, name, path, xml, call, get_property):
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        self.bus.register_object(path, info, call, get_property, None)
        owned = []
        Gio.bus_own_name_on_connection(self.bus, name, Gio.BusNameOwnerFlags.NONE,
                                       lambda *_: owned.append(True), None)
        wait_until(lambda: owned)

    def _notifications_call(self, _bus, _sender, _path, _iface, method, params, invocation):
        if method == "Notify":
            app_name, _replaces, icon, summary, body, actions, _hints, _timeout = params.unpack()
            self.notifications.append({"app": app_name, "icon": icon, "summary": summary, "body": body,
                                       "actions": actions})
            invocation.return_value(GLib.Variant("(u)", (len(self.notifications),)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("double", "tests", "1", "1.2")))
        else:
            invocation.return_value(None)

    def _watcher_call(self, _bus, sender, _path, _iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            if service.startswith("/"):
                self.items.append((sender, service))
            else:
                self.items.append((service, "/StatusNotifierItem"))
        invocation.return_value(None)

    def _watcher_property(self, _bus, _sender, _path, _iface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", [s + p for s, p in self.items]),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    def call(self, bus_name, path, iface, method, params, reply):
        return self.bus.call_sync(bus_name, path, iface, method, params, GLib.VariantType(reply),
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def item_properties(self):
        sender, path = self.items[0]
        (props,) = self.call(sender, path, "org.freedesktop.DBus.Properties", "GetAll",
                             GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")
        return props

    def menu(self):
        sender, _ = self.items[0]
        menu_path = self.item_properties()["Menu"]
        _revision, (_id, _props, children) = self.call(
            sender, menu_path, "com.canonical.dbusmenu", "GetLayout",
            GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [(child[0], child[1].get("label", "")) for child in children if child[1].get("visible", True)]

    def click(self, label):
        sender, _ = self.items[0]
        menu_path = self.item_properties()["Menu"]
        item = next(i for i, text in self.menu() if text.replace("_", "") == label)
        # Not waited for: after Quit the program may leave before it replies.
        self.bus.call(sender, menu_path, "com.canonical.dbusmenu", "Event",
                      GLib.Variant("(isvu)", (item, "clicked", GLib.Variant("i", 0), 0)),
                      None, Gio.DBusCallFlags.NONE, 5000, None, None)
        self.bus.flush_sync(None)


def wait_until(ready, seconds=GUARD_SECONDS):
    context = GLib.MainContext.default()
    deadline = GLib.get_monotonic_time() + seconds * 1_000_000
    while not ready():
        if GLib.get_monotonic_time() > deadline:
            return False
        context.iteration(False)
        GLib.usleep(10_000)
    return True


class X11:
    """Just enough Xlib to find the main window, read its state and close it
    the way a window manager's close button does."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                    ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                    ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                    ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    class ClassHint(ctypes.Structure):
        _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(X11.ClassHint)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(X11.Attributes)]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.POINTER(X11.ClientMessage)]
        self.display = self.x.XOpenDisplay(None)
        self.root = self.x.XDefaultRootWindow(self.display)

    def windows(self):
        # The program's toplevels by class (GTK's own leader window is never mapped).
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count))
        for i in range(count.value):
            hint = X11.ClassHint()
            if self.x.XGetClassHint(self.display, children[i], ctypes.byref(hint)) and \
                    hint.res_name == b"corvanta-desktop":
                attributes = X11.Attributes()
                self.x.XGetWindowAttributes(self.display, children[i], ctypes.byref(attributes))
                yield children[i], attributes.map_state

    def viewable(self):
        return any(state == 2 for _window, state in self.windows())  # IsViewable

    def close(self):
        window = next(w for w, state in self.windows() if state == 2)
        event = X11.ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def expect(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED: {what}", flush=True)
        return condition


def main(program):
    checks = Checks()
    session = Session()
    x11 = X11()
    with tempfile.TemporaryDirectory() as temp:
        runtime = os.path.join(temp, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(temp, "data"), XDG_RUNTIME_DIR=runtime, HOME=temp)
        process = subprocess.Popen([program], env=env)
        try:
            if checks.expect(wait_until(lambda: session.items), "the tray item registered with the host"):
                props = session.item_properties()
                checks.expect(props["Id"] == "corvanta", f"tray item id {props['Id']!r}")
                checks.expect(props["Title"] == "Corvanta", f"tray item title {props['Title']!r}")
                checks.expect(props["Status"] == "Active", f"tray item status {props['Status']!r}")
                labels = [label.replace("_", "") for _id, label in session.menu()]
                checks.expect(labels == ["Open", "Settings", "Quit"], f"menu {labels}")

            checks.expect(wait_until(x11.viewable), "the window is shown")
            x11.close()
            checks.expect(wait_until(lambda: session.notifications), "closing gives the keep-running hint")
            checks.expect(wait_until(lambda: not x11.viewable()), "closing hides the window")
            expected = {"app": "Corvanta", "icon": "", "summary": "Corvanta is still running",
                        "body": "Uploads and edits keep saving. Open Corvanta from the menu bar.", "actions": []}
            checks.expect(session.notifications[:1] == [expected], f"notification {session.notifications}")

            session.click("Open")
            checks.expect(wait_until(x11.viewable), "Open shows the window again")
            x11.close()
            checks.expect(wait_until(lambda: not x11.viewable()), "the second close hides the window")

            session.click("Quit")
            checks.expect(process.wait(GUARD_SECONDS) == 0, "Quit ends the program with exit code 0")
            # The hint went out synchronously with the first close; Quit came after the second.
            checks.expect(len(session.notifications) == 1, f"one hint for two closes: {session.notifications}")
        finally:
            if process.poll() is None:
                process.kill()
    print(f"{checks.passed} passed, {checks.failed} failed", flush=True)
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
