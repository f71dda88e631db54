"""Downloads in the real client, as a user meets them: the file in the download folder under a name of
its own, the notice of its outcome in the window, Open and Show in folder handing the file and its
folder to the desktop's programs, nothing left behind by a failed or cancelled download, the context
menu's save item asking where, the service page's own blob: files, and no download a frame of another
host starts on its own.

The notices are read and clicked through the accessibility bus, as a screen reader and a person see
them (tests/support/window_reader.py).
"""

import os

import e2e
import window_reader
from cases import case
from e2e import equal, check, start_on, still_on
from harness import DEVELOPMENT, PRODUCTION, wait_for
from window_reader import click_widget, wait_gone, wait_widget

DOWNLOADS = "https://%s/downloads" % PRODUCTION


def folder_of(s):
    """The user's download folder: the stand's user has no XDG folder settings, so ~/Downloads."""
    return os.path.join(s.home, "Downloads")


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


@case(sanitized=True, wayland=True)
def download_attachment():
    """An attachment goes to the download folder without overwriting the file of that name already
    there, the window tells its outcome, and Open and Show in folder hand the file and its folder to the
    desktop's programs for them."""
    with e2e.stand() as s:
        folder = folder_of(s)
        os.makedirs(folder)
        with open(os.path.join(folder, "report.txt"), "w") as f:
            f.write("the user's own report\n")
        client, page = start_on(s, DOWNLOADS)
        # The same attachment twice: each download gets a name of its own. The second click lands
        # elsewhere on the link, so that the two are two clicks and not one double click.
        box = page["data"]["positions"]["attachment"]
        for offset, expected in ((20, "report (1).txt"), (120, "report (2).txt")):
            client.click_at(box["x"] + offset, box["y"] + box["h"] / 2, page=True)
            wait_widget(s, client, "%s downloaded" % expected, "label")
            equal(read(os.path.join(folder, expected)), "contents of report.txt\n", "the downloaded file")
        equal(files_in(folder), ["report (1).txt", "report (2).txt", "report.txt"], "the download folder")
        equal(read(os.path.join(folder, "report.txt")), "the user's own report\n", "the file that was there")

        click_widget(s, client, "Open", after="report (2).txt downloaded")
        # GIO gives a program for files a local file's path.
        opened = ("files", os.path.join(folder, "report (2).txt"))
        wait_for("the file handed to its program", lambda: opened in s.handed_off())
        click_widget(s, client, "Show in folder", after="report (2).txt downloaded")
        shown = ("folders", folder)
        wait_for("the folder handed to the file manager", lambda: shown in s.handed_off())
        equal(s.handed_off(), [opened, shown], "hand-offs")
        # Dismissing a notice removes it; the other stays.
        click_widget(s, client, "Dismiss", after="report (2).txt downloaded")
        wait_gone(s, client, "report (2).txt downloaded", "label")
        wait_widget(s, client, "report (1).txt downloaded", "label")
        still_on(s, page)
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")


@case(wayland=True)
def download_failure_and_cancel():
    """A download the server cuts off says what happened and leaves nothing behind; so does one the
    user cancels while it runs."""
    with e2e.stand() as s:
        folder = folder_of(s)
        client, page = start_on(s, DOWNLOADS)
        client.click("cut-off", page)
        # The client's sentence, then the network library's own words for what happened.
        wait_widget(s, client, "broken.bin could not be downloaded: the connection to the server was lost"
                    " (Connection terminated unexpectedly)", "label")
        equal(files_in(folder), [], "the download folder after the failure")
        click_widget(s, client, "Dismiss")
        wait_for("the failure notice dismissed", lambda: not any(
            w["name"].startswith("broken.bin") for w in window_reader.widgets(s, client)))

        client.click("slow", page)
        wait_widget(s, client, "Downloading slow.bin", "label")
        wait_for("the download to start writing", lambda: files_in(folder) != [])
        click_widget(s, client, "Cancel")
        wait_gone(s, client, "Downloading slow.bin", "label")
        wait_for("the partial file removed", lambda: files_in(folder) == [])
        equal(s.handed_off(), [], "hand-offs")
        still_on(s, page)
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def download_save_link_as():
    """The context menu's save item asks where: the file goes where the user says, under the name the
    user typed, and nowhere else."""
    with e2e.stand() as s:
        chosen = os.path.join(s.root, "chosen")
        os.makedirs(chosen)
        client, page = start_on(s, DOWNLOADS)
        box = page["data"]["positions"]["text-file"]
        client.click_at(box["x"] + 20, box["y"] + box["h"] / 2, button=3)
        window_reader.click_menu_item(s, client, "Save Link As…")
        wait_widget(s, client, "Save As")
        dialog = wait_for("the dialog's window", lambda: s.xdotool(
            "search", "--onlyvisible", "--name", "^Save As$", check=False).split())[0]
        s.xdotool("windowfocus", dialog)
        wait_for("the dialog focused", lambda: s.xdotool("getwindowfocus").strip() == dialog)
        # The name field has the focus and the suggested name: typed over, a whole path included.
        target = os.path.join(chosen, "kept notes.txt")
        s.xdotool("key", "ctrl+a")
        client.type(target)
        s.xdotool("key", "Return")
        wait_widget(s, client, "kept notes.txt downloaded", "label")
        equal(read(target), "the text of notes.txt\n", "the saved file")
        equal(files_in(chosen), ["kept notes.txt"], "the chosen folder")
        equal(files_in(folder_of(s)), [], "the download folder")
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")


@case(sanitized=True)
def download_blob_from_page():
    """A file the service's page makes itself (a blob: address with a download name) is downloaded,
    and the window stays on the page. The page's script starts it, as after an export it waited for:
    WebKitGTK 2.50 drops a blob: navigation started within a user's click before any signal reaches the
    client (no policy decision, no new window, no download)."""
    with e2e.stand() as s:
        client, page = start_on(s, DOWNLOADS)
        s.command("makeFile()")
        wait_widget(s, client, "table.csv downloaded", "label")
        equal(read(os.path.join(folder_of(s), "table.csv")), "made,by\nthe,page\n", "the page's file")
        # A frame that shows a document the page made (a preview) shows it: that is no download.
        preview = s.command("new Promise(done => { const f = document.createElement('iframe');"
                            " f.src = URL.createObjectURL(new Blob(['<p>preview</p>'], {type: 'text/html'}));"
                            " f.onload = () => done(f.contentDocument.body.textContent);"
                            " document.body.append(f); })")
        equal(preview["result"], "preview", "the frame's document")
        equal(files_in(folder_of(s)), ["table.csv"], "the download folder")
        still_on(s, page)
        equal(s.handed_off(), [], "hand-offs")
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def download_cross_host_frame():
    """A frame of another host whose address is an attachment writes nothing and shows nothing; an
    attachment the service's own page offers afterwards still downloads."""
    with e2e.stand() as s:
        client, page = start_on(s, "https://%s/cross-frame" % PRODUCTION)
        wait_for("the frame's request", lambda: any(
            r["host"] == DEVELOPMENT and r["path"] == "/attachment?name=sneaky.txt" for r in s.requests()))
        # The engine decides the frame's download before any later one: one of the service's own,
        # started now, is the marker that the frame's has been decided.
        s.navigate(DOWNLOADS)
        page = s.wait_page(lambda p: p["href"] == DOWNLOADS, after=page)
        client.click("attachment", page)
        wait_widget(s, client, "report.txt downloaded", "label")
        equal(files_in(folder_of(s)), ["report.txt"], "the download folder")
        check(not any("sneaky" in w["name"] for w in window_reader.widgets(s, client)),
              "no notice of the frame's download")
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")
