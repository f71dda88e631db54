#!/usr/bin/python3
"""Reads the client's own widgets (notices, prompts, dialogs, menus) as a screen reader does, through
the desktop's accessibility bus: their role, name, text and place in the window.

    window_reader.py PID    prints the tree of the program with that process id, one JSON object a line

The tests import it and use widgets() / wait_widget() / click_widget(), which run it as a child with
the system's Python (python3-gi and gir1.2-atspi-2.0 are Debian's) on the stand's session bus.
"""

import json
import os
import subprocess
import sys
import time

SYSTEM_PYTHON = "/usr/bin/python3"


def _walk(node, depth, out, Atspi):
    # A widget can go away while it is read (a menu closing, a notice dismissed): it is then left out.
    try:
        entry = {"depth": depth, "role": node.get_role_name(), "name": node.get_name() or ""}
        states = node.get_state_set()
        entry["states"] = sorted(Atspi.StateType(s).value_nick for s in range(Atspi.StateType.LAST_DEFINED)
                                 if states.contains(Atspi.StateType(s)))
        text = node.get_text_iface()
        if text is not None:
            entry["text"] = Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
        component = node.get_component_iface()
        if component is not None:
            # In the window's coordinates: GTK 4 on X11 does not know where its window is on the
            # screen (and says so on the program's standard error when asked).
            box = Atspi.Component.get_extents(component, Atspi.CoordType.WINDOW)
            entry["box"] = [box.x, box.y, box.width, box.height]
        children = [node.get_child_at_index(index) for index in range(node.get_child_count())]
    except Exception:
        return
    out.append(entry)
    for child in children:
        if child is not None:
            _walk(child, depth + 1, out, Atspi)


def main():
    import warnings
    warnings.simplefilter("ignore", DeprecationWarning)  # the *_iface getters, the ones 2.46 has
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            _walk(application, 0, out, Atspi)
    for entry in out:
        print(json.dumps(entry))


# ---- for the tests ----

def widgets(stand, client):
    """Every accessible widget of the client's windows, in tree order."""
    # The client's desktop, without the sanitizer runtime a sanitizer build gives the client.
    env = stand.client_env(LD_PRELOAD=None, ASAN_OPTIONS=None, LSAN_OPTIONS=None, UBSAN_OPTIONS=None)
    result = subprocess.run([SYSTEM_PYTHON, os.path.abspath(__file__), str(client.process.pid)],
                            env=env, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError("reading the client's widgets failed: " + result.stderr[-2000:])
    return [json.loads(line) for line in result.stdout.splitlines()]


def find_widget(stand, client, name, role=None, after=None):
    """The first widget with this name (and role), or None. With `after`, the first one that follows
    the widget named `after` (a button of the notice whose text that is)."""
    found = widgets(stand, client)
    if after is not None:
        start = next((i for i, w in enumerate(found) if w["name"] == after), None)
        if start is None:
            return None
        found = found[start + 1:]
    return next((w for w in found if w["name"] == name and (role is None or w["role"] == role)), None)


def wait_widget(stand, client, name, role=None, timeout=20, after=None):
    deadline = time.monotonic() + timeout
    while True:
        widget = find_widget(stand, client, name, role, after)
        if widget is not None and widget.get("box", [0, 0, 0, 0])[2] > 0:
            return widget
        if time.monotonic() > deadline:
            names = sorted({w["name"] for w in widgets(stand, client) if w["name"]})
            raise AssertionError("no widget %r (%s) in the client's window; it has %r" % (name, role, names))
        time.sleep(0.1)


def wait_gone(stand, client, name, role=None, timeout=20):
    deadline = time.monotonic() + timeout
    while find_widget(stand, client, name, role) is not None:
        if time.monotonic() > deadline:
            raise AssertionError("the widget %r is still in the client's window" % name)
        time.sleep(0.1)


def click_widget(stand, client, name, role="push button", button=1, after=None):
    """Clicks the middle of a widget of the client's window, as a person would."""
    box = wait_widget(stand, client, name, role, after=after)["box"]
    client.click_at(box[0] + box[2] / 2, box[1] + box[3] / 2, button)


def click_menu_item(stand, client, name):
    """Clicks an item of the menu the client shows: a popup window of its own, and the item's place
    is given within that window."""
    box = wait_widget(stand, client, name, "menu item")["box"]
    popup = [w for w in client.windows() if w != client.window()]
    if len(popup) != 1:
        raise AssertionError("expected one menu window beside the client's, found %r" % popup)
    geometry = dict(line.split("=") for line in stand.xdotool("getwindowgeometry", "--shell", str(popup[0])).split())
    x, y = int(geometry["X"]) + box[0] + box[2] // 2, int(geometry["Y"]) + box[1] + box[3] // 2
    stand.xdotool("mousemove", "--sync", str(x), str(y))
    stand.xdotool("click", "1")


if __name__ == "__main__":
    main()
