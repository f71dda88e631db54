"""The client on the desktop, on X11 and on Wayland alike: coming forward over another program's window
when it is started again from a launcher or when its notification is clicked, and the clipboard between
the page and the client's own widgets.

Another program's window is tests/support/launcher.cpp, which fills the screen and, when clicked, gets
the start-up token a desktop grants a click (on Wayland an activation token of the compositor's). Whether
a window came forward is what the desktop says of the focus: the launcher hears that it lost it, and the
client's window is the active one on the accessibility bus.
"""

import harness
import window_reader
from cases import case
from daily_keys_e2e import DAILY, bar_shows, find_bar
from daily_permissions_e2e import NOTIFY, PERMISSIONS, NotificationService
from e2e import check, close_normally, equal, fill, stand, start_on, still_on
from harness import PRODUCTION, wait_for
from window_reader import click_widget, wait_widget


def active(s, client):
    """Whether the client's window has the keyboard focus, as the desktop tells a screen reader."""
    frames = [w for w in window_reader.widgets(s, client) if w["role"] == "frame"]
    return any("active" in w["states"] for w in frames)


@case(wayland=True)
def second_start_comes_forward():
    """Started again from a launcher over its window, the client brings its running window forward with
    the launcher's start-up token and exits 0; the page stays as it was."""
    with stand() as s:
        client, page = start_on(s)
        launcher = harness.Launcher(s)
        wait_for("the launcher in front", lambda: not active(s, client))
        token = launcher.click()
        check(token != "", "a start-up token for the launcher's click")
        again = s.start(env=s.client_env(DESKTOP_STARTUP_ID=token, XDG_ACTIVATION_TOKEN=token))
        equal(again.wait(), 0, "exit status of the second start")
        equal(again.stderr(), "", "standard error of the second start")
        launcher.lost_focus()
        wait_for("the client's window active", lambda: active(s, client))
        still_on(s, page)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case(wayland=True)
def notification_click_comes_forward():
    """A click on an allowed notification, while another program's window is in front, brings the
    client's window forward with the start-up token the desktop names for the click."""
    with stand() as s:
        service = NotificationService(s)
        client, page = start_on(s, PERMISSIONS)
        client.click("ask-notifications", page)
        wait_widget(s, client, "https://%s wants to show notifications" % PRODUCTION, "label")
        click_widget(s, client, "Allow")
        equal(s.command(NOTIFY % ('"Meeting at 3"', '"Room 4"'))["result"], "shown", "the notification")
        notification = service.next_notification()
        # The notification's bubble is another program's window the user clicks.
        bubble = harness.Launcher(s)
        wait_for("the bubble in front", lambda: not active(s, client))
        token = bubble.click()
        service.click(notification["id"], token)
        bubble.lost_focus()
        wait_for("the client's window active", lambda: active(s, client))
        still_on(s, page)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case(wayland=True)
def clipboard_page_and_find_bar():
    """Text copied in the page is pasted into the find bar, through the desktop's clipboard."""
    with stand() as s:
        client, page = start_on(s, DAILY)
        fill(s, client, page, "field", "needle")
        client.key("ctrl+a")
        client.key("ctrl+c")
        # The field empty again: the page's five needles are the only matches.
        client.key("Delete")
        wait_for("the field emptied", lambda: s.command("document.getElementById('field').value")["result"] == "")
        client.key("ctrl+f")
        wait_for("the find bar", lambda: find_bar(s, client))
        client.key("ctrl+v")
        bar_shows(s, client, "1 of 5")
        equal(find_bar(s, client)[0], "needle", "the find bar's text")
        client.key("Escape")
        close_normally(client)
        equal(client.stderr(), "", "standard error")
