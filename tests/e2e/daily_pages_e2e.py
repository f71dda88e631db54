"""A page that stops answering, and spelling in editable fields, in the real client.

A busy page is a script of its own that loops when the user clicks into the page, and the window's notice (read and clicked through the accessibility bus) offers Wait and
Reload. Spelling is checked as a user sees it: a misspelt word typed into a field gets its mark (red in
a screenshot of the field), and its context menu starts with suggestions and Ignore.
"""

import os
import subprocess

from cases import case
from daily_keys_e2e import DAILY, choose, field_value, menu_closed, open_context_menu
from e2e import check, close_normally, equal, fill, stand, start_on
from harness import wait_for
from window_reader import click_widget, wait_gone, wait_widget

NOTICE = "This page isn't answering. You can wait for it, or reload it."


def busy_on_click(s, seconds=None):
    """The page's next mouse press starts a loop in the page: for `seconds`, or for good."""
    loop = "for (;;) {}" if seconds is None else "const end = Date.now() + %d; while (Date.now() < end) {}" % (
        seconds * 1000)
    s.command("() => { addEventListener('mousedown', () => { %s }, {once: true}); }" % loop)


@case
def hung_page():
    """The page loops: once the user has clicked into it and it has not answered for a few seconds, the
    window says so with Wait and Reload. The notice goes by itself when the page answers again; after
    Wait it comes back while the page still does not answer; Reload loads the page again in a new
    process, as a navigation the policy decides."""
    with stand() as s:
        client, page = start_on(s, DAILY)
        busy_on_click(s, 15)
        client.click("field", page)
        wait_widget(s, client, NOTICE, "label", timeout=20)
        wait_gone(s, client, NOTICE, "label", timeout=40)
        equal(s.command("document.title")["token"], page["token"], "the document that answers again")

        busy_on_click(s)
        client.click("field", page)
        wait_widget(s, client, NOTICE, "label", timeout=20)
        click_widget(s, client, "Wait")
        wait_gone(s, client, NOTICE, "label")
        wait_widget(s, client, NOTICE, "label", timeout=20)
        count = len(s.requests())
        click_widget(s, client, "Reload")
        again = s.wait_page(lambda p: p["href"] == DAILY, after=page)
        equal([r["path"] for r in s.requests()[count:]], ["/daily"], "what Reload asked the service")
        wait_gone(s, client, NOTICE, "label")
        fill(s, client, again, "field", "answers")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


def screenshot(s, client, name):
    path = os.path.join(s.root, name + ".png")
    subprocess.run(["import", "-window", str(client.window()), path], env=s.x_env, check=True,
                   capture_output=True)
    return path


def marked(s, client, page, name):
    """Whether the field shows a spelling mark: red pixels in its box on a screenshot of the window."""
    box = page["data"]["positions"]["field"]
    path = screenshot(s, client, name)
    region = "%dx%d+%d+%d" % (box["w"], box["h"], box["x"], box["y"])
    out = subprocess.run(["convert", path, "-crop", region, "+repage", "-alpha", "off",
                          "-fx", "r > 0.6 && g < 0.4 && b < 0.4 ? 1 : 0", "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return float(out) > 0


def menu_items(menu):
    return [name for name, _, _ in menu]


def spelling_in(s, client, page, word, suggestion, name):
    """Types a misspelt word into the field: it gets the mark, its menu starts with suggestions and
    Ignore above the engine's items, and a suggestion chosen replaces the word."""
    fill(s, client, page, "field", word + " ")
    wait_for("the spelling mark under %r" % word, lambda: marked(s, client, page, name))
    menu = open_context_menu(s, client, page, "field")
    names = menu_items(menu)
    check(suggestion in names, "a suggestion for %r in the menu: %r" % (word, names))
    check("Ignore" in names and "Undo" in names and names.index(suggestion) < names.index("Ignore") < names.index("Undo"),
          "suggestions and Ignore above the other items: %r" % names)
    choose(s, client, menu, suggestion)
    wait_for("the word replaced", lambda: field_value(s) == suggestion + " ")
    wait_for("the mark gone", lambda: not marked(s, client, page, name + "-corrected"))
    return names


@case
def spelling():
    """In the desktop's language (Austrian German, LANGUAGE=de_AT:fr), and in English where the desktop
    names no language with a dictionary; Ignore leaves a word unmarked."""
    with stand() as s:
        client, page = start_on(s, DAILY)
        spelling_in(s, client, page, "Kaffe", "Kaffee", "german")
        close_normally(client)
        equal(client.stderr(), "", "standard error")

        client, page = start_on(s, DAILY, env=s.client_env(LANGUAGE=None))
        spelling_in(s, client, page, "beautifull", "beautiful", "english")
        # A word of the other language is misspelt here; Ignore keeps it.
        client.key("ctrl+a")
        client.type("Kaffee ")
        wait_for("the German word marked in English", lambda: marked(s, client, page, "ignored"))
        menu = open_context_menu(s, client, page, "field")
        choose(s, client, menu, "Ignore")
        wait_for("the ignored word unmarked", lambda: not marked(s, client, page, "ignored-after"))
        equal(field_value(s), "Kaffee ", "the field after Ignore")
        close_normally(client)
        equal(client.stderr(), "", "standard error")
