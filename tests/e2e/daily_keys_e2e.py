"""End-to-end cases of what a browser gives a user every day and WebKitGTK leaves to the program: the
browser keys (reload, history, find, print, undo and redo) with the mouse's history buttons, Undo and
Redo in the context menu of a text field, folder uploads, and a screen reader reading the page.

Real keys and clicks through xdotool; what the window shows is read as a screen reader reads it,
through the stand's accessibility bus (tests/support/accessible_tree.py).
"""

import json
import os
import subprocess

from cases import ExpectedFailure, case
from e2e import close_normally, equal, check, fill, stand, start_on
from harness import PRODUCTION, wait_for

H = PRODUCTION
DAILY = "https://%s/daily" % H
ACCESSIBLE_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "accessible_tree.py")
# The system's Python carries the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0).
SYSTEM_PYTHON = "/usr/bin/python3"
# WebKit's web processes own bus names made from the program's identifier.
ENGINE_PREFIX = "app.korvid.desktop.Sandboxed.WebProcess-"


# ---- reading the window as a screen reader does ----------------------------------------------------


def accessible(s, client):
    """{"desktop": the client's applications and their trees, "engine": what the engine publishes}."""
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=" + s.bus)
    result = subprocess.run([SYSTEM_PYTHON, ACCESSIBLE_TREE, str(client.process.pid), ENGINE_PREFIX], env=env,
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError("reading the accessible tree failed: " + result.stderr[-2000:])
    return json.loads(result.stdout)


def walk(node, path=()):
    yield node, path
    for child in node["children"]:
        yield from walk(child, path + (node,))


def nodes(trees, role=None, name=None):
    return [n for tree in trees for n, _ in walk(tree)
            if (role is None or n["role"] == role) and (name is None or n["name"] == name)]


def find_bar(s, client):
    """What the find bar shows: None while it is closed, else (field text, match count, field focused)."""
    for tree in accessible(s, client)["desktop"]:
        for field, path in walk(tree):
            if field["role"] == "entry" and field["name"] == "Find in page":
                label = next((n for n in path[-1]["children"] if n["role"] == "label"), {})
                return field.get("text", ""), label.get("text"), "focused" in field["states"]
    return None


def focus_page(client, page):
    """Clicks the page where nothing is, as a user does before pressing a key."""
    client.click_at(900, page["data"]["inner"][1] - 40, page=True)


def shows(s, address):
    """Waits for the window to show `address`: a document loaded anew, or one the engine kept from before
    (its back-forward cache restores a document without loading it again)."""
    wait_for("the window to show " + address, lambda: s.command("location.href")["href"] == address)


def paths(s):
    return [r["path"] for r in s.requests()]


# ---- reload and history --------------------------------------------------------------------------

# Key -> whether the reload goes past the cache (the engine then asks with "Cache-Control: no-cache").
RELOADS = [("F5", False), ("ctrl+r", False), ("ctrl+shift+r", True), ("ctrl+F5", True), ("shift+F5", True)]


@case(sanitized=True, wayland=True)
def reload_keys():
    with stand() as s:
        client, page = start_on(s, DAILY)
        for row, (key, past_cache) in enumerate(RELOADS):
            # A fresh document for each key: the engine repeats a reload's own headers in the next one.
            address = "%s?row=%d" % (DAILY, row)
            s.navigate(address)
            page = s.wait_page(lambda p: p["href"] == address, after=page)
            focus_page(client, page)
            count = len(s.requests())
            client.key(key)
            page = s.wait_page(lambda p: p["href"] == address, after=page)
            reload = s.requests()[count:]
            equal([r["path"] for r in reload], ["/daily?row=%d" % row], "requests after " + key)
            equal(reload[0]["cache_control"] == "no-cache", past_cache, key + " past the cache")
        # A page that takes a key for itself keeps it: F5 reloads nothing there.
        kept = DAILY + "?keep=F5"
        s.navigate(kept)
        page = s.wait_page(lambda p: p["href"] == kept, after=page)
        focus_page(client, page)
        client.key("F5")
        wait_for("the page to see F5", lambda: "F5" in s.command("keysSeen")["result"])
        client.key("ctrl+r")
        s.wait_page(lambda p: p["href"] == kept, after=page)
        equal(paths(s).count("/daily?keep=F5"), 2, "requests of the page that keeps F5 (its load, Ctrl+R)")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case(sanitized=True, wayland=True)
def history_keys_and_buttons():
    with stand() as s:
        client, daily = start_on(s, DAILY)
        # Nothing ahead: the forward button does nothing, and the page never sees a press of it (the
        # engine would pass it on as a press of the main button). The main button's press comes after.
        client.click_at(900, 300, button=9, page=True)
        client.click_at(900, 300, page=True)
        wait_for("the main button's press", lambda: s.command("buttonsSeen")["result"])
        result = s.command("buttonsSeen")
        equal((result["token"], result["result"]), (daily["token"], [0]), "mouse buttons the page saw")
        client.click_at(900, 300, button=8, page=True)
        shows(s, "https://%s/login" % H)
        client.click_at(900, 300, button=9, page=True)
        shows(s, DAILY)
        client.click("next", daily)  # the same document, or one laid out the same
        later = "https://%s/page?from=daily" % H
        shows(s, later)
        for press, address in ((("key", "alt+Left"), DAILY), (("key", "alt+Right"), later),
                               (("button", 8), DAILY), (("button", 9), later)):
            focus_page(client, daily)
            if press[0] == "key":
                client.key(press[1])
            else:
                client.click_at(900, 300, button=press[1], page=True)
            shows(s, address)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- find in page ----------------------------------------------------------------------------------


def selected_match(s):
    """The id of the element holding the page's selection, and the selected text."""
    return s.command("[getSelection().toString(), getSelection().anchorNode &&"
                     " getSelection().anchorNode.parentElement.id]")["result"]


def bar_shows(s, client, count, match=None):
    """Waits until the bar says `count` and, if given, the page shows the match `match` (n1..n5) selected."""
    wait_for("the find bar to say %r" % count, lambda: (find_bar(s, client) or (None, None))[1] == count)
    if match:
        wait_for("match %s selected" % match, lambda: selected_match(s) == ["needle", match])


@case(sanitized=True, wayland=True)
def find_in_page():
    with stand() as s:
        client, page = start_on(s, DAILY)
        # A click in the third paragraph leaves the page's caret there; the count still starts at the first.
        # (The engine takes keys and clicks on separate queues: as a user would, the test lets the click
        # land before it types.)
        box = page["data"]["positions"]["n3"]
        client.click_at(box["x"] - 40, box["y"] + box["h"] / 2, page=True)
        wait_for("the click", lambda: s.command("clicks")["result"] == 1)
        client.key("ctrl+f")
        wait_for("the find bar with its field focused", lambda: find_bar(s, client) == ("", "", True))
        client.type("needle")
        bar_shows(s, client, "1 of 5", "n1")
        for key, count, match in (("F3", "2 of 5", "n2"), ("Return", "3 of 5", "n3"), ("shift+Return", "2 of 5", "n2"),
                                  ("shift+F3", "1 of 5", "n1"), ("shift+F3", "5 of 5", "n5"), ("F3", "1 of 5", "n1")):
            client.key(key)
            bar_shows(s, client, count, match)
        client.type("x")
        bar_shows(s, client, "No matches")
        client.key("BackSpace")
        bar_shows(s, client, "1 of 5", "n1")
        # The page saw Ctrl+F (before the window took it) and nothing typed into the bar.
        equal(s.command("keysSeen")["result"], ["Control", "f"], "keys the page saw")

        # Escape closes the bar and gives the keyboard back to the page.
        client.key("Escape")
        wait_for("the find bar to close", lambda: find_bar(s, client) is None)
        wait_for("the page to have the keyboard", lambda: s.command("document.hasFocus()")["result"])
        # With the bar closed F3 and Escape are the page's; the selection stays on the last match.
        client.key("F3")
        client.key("Escape")
        wait_for("the page to see F3 and Escape",
                 lambda: s.command("keysSeen")["result"][-2:] == ["F3", "Escape"])
        equal(selected_match(s), ["needle", "n1"], "selection after F3 with the bar closed")
        check(find_bar(s, client) is None, "the find bar stays closed")
        # The bar opens again with the last text and its count.
        client.key("ctrl+f")
        bar_shows(s, client, "1 of 5", "n1")
        client.key("Escape")
        wait_for("the find bar to close", lambda: find_bar(s, client) is None)

        # A page that takes Ctrl+F for itself keeps it.
        kept = DAILY + "?keep=f"
        s.navigate(kept)
        page = s.wait_page(lambda p: p["href"] == kept, after=page)
        focus_page(client, page)
        client.key("ctrl+f")
        client.type("q")  # would go into the bar's field had the bar opened
        wait_for("the page to see q", lambda: s.command("keysSeen")["result"][-1:] == ["q"])
        check(find_bar(s, client) is None, "no find bar over a page that keeps Ctrl+F")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- print -----------------------------------------------------------------------------------------


def windows_named(s, name):
    return s.xdotool("search", "--onlyvisible", "--name", "^%s$" % name, check=False).split()


@case
def print_dialog():
    with stand() as s:
        # The stand has no printing system (no CUPS, no system bus for finding printers): this desktop's
        # settings offer printing to a file only.
        settings = os.path.join(s.home, ".config", "gtk-4.0")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-print-backends=file\n")
        # The print dialog's title is in the user's language; this user reads English.
        client, page = start_on(s, DAILY, env=s.client_env(LANGUAGE=None))
        for _ in range(2):
            focus_page(client, page)
            client.key("ctrl+p")
            dialog = wait_for("the print dialog", lambda: windows_named(s, "Print"))
            equal(len(dialog), 1, "print dialogs")
            s.xdotool("windowfocus", dialog[0])
            wait_for("the dialog to have the keyboard", lambda: s.xdotool("getwindowfocus").strip() == dialog[0])
            s.xdotool("key", "Escape")
            wait_for("the print dialog to close", lambda: not windows_named(s, "Print"))
        result = s.command("location.href")
        equal((result["token"], result["href"]), (page["token"], DAILY), "document after printing nothing")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- undo and redo -----------------------------------------------------------------------------------


def field_value(s):
    return s.command("document.getElementById('field').value")["result"]


def context_menu(s, client):
    """The open context menu's items: (name, can be chosen, has the keyboard); None while it is closed."""
    menus = nodes(accessible(s, client)["desktop"], "menu")
    if not menus:
        return None
    return [(n["name"], "sensitive" in n["states"], "focused" in n["states"]) for n, _ in walk(menus[0])
            if n["role"] == "menu-item"]


def choose(s, client, menu, name):
    """Chooses an item of the open menu with the keyboard, as a user without a mouse does."""
    available = [item[0] for item in menu if item[1]]
    focused = next(item[0] for item in menu if item[2])
    steps = available.index(name) - available.index(focused)
    s.xdotool("key", *(["Down"] * steps + ["Up"] * -steps + ["Return"]))
    menu_closed(s, client)


def menu_closed(s, client):
    """Waits for the open menu to go: gone for a screen reader, and its popup window off the screen (until
    then the popup still holds the pointer, and a click goes to it)."""
    wait_for("the menu to close", lambda: context_menu(s, client) is None)
    wait_for("the menu's window to go", lambda: client.windows() == [client.window()])


def open_context_menu(s, client, page, element):
    """Right-clicks an element as a user does: the pointer comes to it from elsewhere first."""
    box = page["data"]["positions"][element]
    g = client.geometry()
    s.xdotool("mousemove", "--sync", str(g["X"] + 5), str(g["Y"] + 5))
    client.click_at(box["x"] + 10, box["y"] + box["h"] / 2, button=3)
    return wait_for("the context menu", lambda: context_menu(s, client))


@case(sanitized=True)
def undo_redo():
    with stand() as s:
        client, page = start_on(s, DAILY, env=s.client_env(LANGUAGE=None))
        fill(s, client, page, "field", "hello")
        for key, value in (("ctrl+z", ""), ("ctrl+shift+z", "hello"), ("ctrl+z", ""), ("ctrl+y", "hello")):
            client.key(key)
            wait_for("%r after %s" % (value, key), lambda: field_value(s) == value)

        # The field's context menu starts with Undo and Redo, each available when there is something to
        # undo or redo; choosing one does it.
        menu = open_context_menu(s, client, page, "field")
        equal([item[:2] for item in menu[:3]], [("Undo", True), ("Redo", False), ("Cut", False)],
              "first items of the field's menu")
        choose(s, client, menu, "Undo")
        wait_for("the menu's Undo", lambda: field_value(s) == "")
        menu = open_context_menu(s, client, page, "field")
        equal([item[:2] for item in menu[:2]], [("Undo", False), ("Redo", True)], "Undo and Redo after undoing")
        choose(s, client, menu, "Redo")
        wait_for("the menu's Redo", lambda: field_value(s) == "hello")
        # Text that cannot be edited gets no Undo.
        s.xdotool("key", "Escape")
        menu_closed(s, client)
        menu = open_context_menu(s, client, page, "n2")
        check(not {"Undo", "Redo"} & {item[0] for item in menu}, "menu of page text: %r" % menu)
        s.xdotool("key", "Escape")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- folder upload --------------------------------------------------------------------------------

# Files of the folder the user uploads: relative path -> contents.
FOLDER = {"a.txt": "alpha", "notes/b.txt": "beta", "notes/old/c.md": "# gamma\n", ".hidden": "delta"}


def choose_in_dialog(s, title, path):
    """Types `path` into the open file chooser called `title` (its location field, Ctrl+L) and accepts."""
    dialog = wait_for("the chooser " + title, lambda: windows_named(s, title))
    s.xdotool("windowfocus", dialog[0])
    wait_for("the chooser to have the keyboard", lambda: s.xdotool("getwindowfocus").strip() == dialog[0])
    s.xdotool("key", "ctrl+l")
    s.xdotool("type", "--delay", "20", path)
    s.xdotool("key", "Return")
    wait_for("the chooser to close", lambda: not windows_named(s, title))


def files_reported(s, count):
    reports = wait_for("%d file reports" % count, lambda: len(s.reports("files")) >= count and s.reports("files"))
    return reports[count - 1]["data"]


@case
def folder_upload():
    with stand() as s:
        folder = os.path.join(s.home, "Documents", "report")
        for relative, text in FOLDER.items():
            os.makedirs(os.path.dirname(os.path.join(folder, relative)), exist_ok=True)
            with open(os.path.join(folder, relative), "w") as f:
                f.write(text)
        os.makedirs(os.path.join(folder, "empty"))
        os.symlink("/etc/hostname", os.path.join(folder, "link-out"))
        client, page = start_on(s, DAILY, env=s.client_env(LANGUAGE=None))

        # A folder input: a folder chooser, and the page gets every file inside with its contents.
        client.click("folder", page)
        choose_in_dialog(s, "Select a Folder to Upload", folder)
        received = files_reported(s, 1)
        equal(received["input"], "folder", "input")
        equal(sorted((f["name"], f["text"], f["size"]) for f in received["files"]),
              sorted((os.path.basename(r), t, len(t.encode())) for r, t in FOLDER.items()), "files the page got")
        # The engine cannot say where in the folder each file was: only its sandboxed web process could
        # work that out, and it does not see the folder (src/shell/gtk/gtk_folder_upload.cpp).
        equal({f["path"] for f in received["files"]}, {""}, "relative paths the engine gives")

        # Cancelling gives the page nothing; a plain file input still gets the engine's own file chooser.
        for element, title in (("folder", "Select a Folder to Upload"), ("files", "Select Files")):
            client.click(element, page)
            dialog = wait_for("the chooser " + title, lambda: windows_named(s, title))
            s.xdotool("windowfocus", dialog[0])
            wait_for("the chooser to have the keyboard", lambda: s.xdotool("getwindowfocus").strip() == dialog[0])
            s.xdotool("key", "Escape")
            wait_for("the chooser to close", lambda: not windows_named(s, title))
        # Once more, now that the page had its chance to report something from the cancelled choosers.
        client.click("folder", page)
        choose_in_dialog(s, "Select a Folder to Upload", os.path.join(folder, "notes"))
        received = files_reported(s, 2)
        equal(sorted((f["name"], f["text"]) for f in received["files"]), [("b.txt", "beta"), ("c.md", "# gamma\n")],
              "files of the second folder")
        equal(len(s.reports("files")), 2, "reports: nothing from the cancelled chooser")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- screen reader ---------------------------------------------------------------------------------

# What a screen reader must read on the login page: (role, name).
LOGIN_PAGE = [("document-web", "Korvid - log in"), ("entry", "User"), ("password-text", "Password")]


def library_in_use(pid, name):
    """The path of the shared library `name` (e.g. "libgtk-4.so") that process `pid` has loaded."""
    with open("/proc/%d/maps" % pid) as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path).startswith(name):
                return path
    raise AssertionError("the client has not loaded " + name)


def uses_symbol(library, symbol):
    with open(library, "rb") as f:
        return symbol.encode() + b"\0" in f.read()


@case
def screen_reader_login_form():
    """A screen reader reads the login page's title and its fields by their labels. The engine publishes
    the page on the accessibility bus from its web process; GTK has to plug that tree in below the web
    view's node, which GTK can do only with its AT-SPI socket (gtk_at_spi_socket_new) and WebKitGTK only
    where it was built to use it. Without that link the case checks that the tree has exactly the shape
    this explains (the window's tree ends at the web view, the page's tree is published but has no
    parent) and reports an expected failure; with it, it checks what a screen reader reads."""
    with stand() as s:
        client = s.start()
        client.window()
        s.wait_page()

        def page_published():
            tree = accessible(s, client)
            roots = [r for r in tree["engine"] if all(nodes([r], role, name) for role, name in LOGIN_PAGE)]
            return (tree, roots) if tree["desktop"] and roots else None

        tree, roots = wait_for("the engine to publish the login page", page_published)
        views = nodes(tree["desktop"], "filler", "WebKitWebView")
        equal(len(views), 1, "web view nodes in the window's tree")
        if views[0]["children"]:
            for role, name in LOGIN_PAGE:
                equal(len(nodes(views, role, name)), 1, "%s %r below the web view" % (role, name))
            close_normally(client)
            return

        gtk = library_in_use(client.process.pid, "libgtk-4.so")
        webkit = library_in_use(client.process.pid, "libwebkitgtk-6.0.so")
        socket = "gtk_at_spi_socket_new"
        gtk_has, webkit_uses = uses_symbol(gtk, socket), uses_symbol(webkit, socket)
        check(not (gtk_has and webkit_uses),
              "GTK and WebKitGTK both have %s, yet the window's tree ends at the web view" % socket)
        # The shape on this base: the window, its content, the web view, and nothing below it; nothing of
        # the page anywhere in the client's tree; the page's own tree published with no parent.
        equal([(a["role"], a["name"]) for a in tree["desktop"]], [("application", "app.korvid.desktop")],
              "the client's applications")
        frames = tree["desktop"][0]["children"]
        equal([(f["role"], f["name"]) for f in frames], [("frame", "Korvid")], "the client's windows")
        equal(views[0]["children"], [], "children of the web view's node")
        for role, name in LOGIN_PAGE:
            equal(nodes(tree["desktop"], name=name), [], "%r in the window's tree" % name)
        equal(len(roots), 1, "published page trees")
        equal(roots[0]["parent"][1], "/org/a11y/atspi/null", "parent of the published page tree")
        close_normally(client)
        equal(client.stderr(), "", "standard error")
        raise ExpectedFailure(
            "the accessible tree ends at the web view; the page's tree is published but nothing plugs it in: "
            "%s %s %s, %s %s it" % (os.path.basename(gtk), "has" if gtk_has else "has no", socket,
                                    os.path.basename(webkit), "uses" if webkit_uses else "does not use"))
