#!/usr/bin/env python3
"""Runs the real korvid.exe under Wine against the test engine (our stand-in WebView2Loader.dll) and
checks what the engine recorded, what the scheme handlers received and what korvid wrote to standard
error.

    korvid_under_engine.py --build <dir> ... setup          make the Wine prefix and register handlers
    korvid_under_engine.py --build <dir> ... <scenario>     run one scenario (see SCENARIOS)

Each scenario copies korvid.exe and the engine into a fresh folder, writes the engine's script, runs the
program through the Windows test suite's Wine wrapper, waits for every process of the prefix to end
(hand-off handlers run on their own), and compares the logs with the tables below.
"""
import argparse
import getpass
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

BASE_USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/120.0.0.0 Safari/537.36 KorvidApp/windows")
START_ARGUMENTS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                   "--autoplay-policy=no-user-gesture-required")
HANDED_SCHEMES = ["http", "https", "mailto", "tel", "sms"]
# A user whose Windows display language differs from the system locale: the engine's language must
# follow the display language.
UI_LOCALE, SYSTEM_LOCALE, EXPECTED_LANGUAGE = "de_DE", "fr_FR", "de-DE"
TIMEOUT = 180


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what, detail=""):
        print(("ok: " if ok else "FAILED: ") + what + ("" if ok or not detail else "\n    " + str(detail)))
        if not ok:
            self.items.append(what)

    def equal(self, got, want, what):
        self.check(got == want, what, f"got {got!r}, want {want!r}")


class Display:
    """A private Xvfb for one run."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1600x1200x24",
                                         "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        return ":" + number

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


class Run:
    """One start of korvid.exe with a script; holds the engine log, handler log, stderr and status."""

    def __init__(self, args, script, program_args=(), env_extra=None, address_space_limit=None, user=None):
        """user: what a person does while the program runs, called with the display's environment in a
        thread of its own; its result is kept in self.user_result (or its exception in self.user_error)."""
        self.dir = tempfile.mkdtemp(prefix="korvid-engine-")
        exe = os.path.join(self.dir, "korvid.exe")
        shutil.copy(args.korvid, exe)
        shutil.copy(args.engine, os.path.join(self.dir, "WebView2Loader.dll"))
        script_path = os.path.join(self.dir, "script.txt")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script)
        self.engine_log = os.path.join(self.dir, "engine.log")
        self.handoff_log = os.path.join(self.dir, "handoff.log")
        env = dict(os.environ)
        env.update({
            "KORVID_WINE_PREFIX": args.prefix,
            "KORVID_TEST_ENGINE_SCRIPT": wine_path(script_path),
            "KORVID_TEST_ENGINE_LOG": wine_path(self.engine_log),
            "KORVID_TEST_HANDOFF_LOG": wine_path(self.handoff_log),
            "LOCPATH": args.locales,
            "LANG": SYSTEM_LOCALE + ".UTF-8",
            "LC_MESSAGES": UI_LOCALE + ".UTF-8",
        })
        for name in ["LC_ALL", "LANGUAGE"] + [n for n in env if n.startswith("WEBVIEW2_")]:
            env.pop(name, None)
        env.update(env_extra or {})
        cmd = args.wine_run + [exe] + list(program_args)
        print("running:", " ".join(cmd), "\nscript:\n" + script)
        # A display of our own that outlives the program: Wine's desktop process keeps its connection
        # until every process of the prefix has ended, and would complain on standard error if the
        # display went away first.
        with Display() as display:
            env["KORVID_WINE_DISPLAY"] = display
            if address_space_limit:
                # The engine puts the limit on the shell's process itself while it holds address space
                # back, so Wine's helper processes never run under it.
                env["KORVID_TEST_ADDRESS_SPACE_LIMIT"] = str(address_space_limit)
            self.user_result, self.user_error = None, None
            person = None
            if user:
                def act():
                    try:
                        self.user_result = user({**os.environ, "DISPLAY": display}, self)
                    except Exception as error:  # reported with the run's checks
                        self.user_error = error
                person = threading.Thread(target=act)
                person.start()
            try:
                done = subprocess.run(cmd, env=env, cwd=self.dir, capture_output=True, timeout=TIMEOUT)
                self.status = done.returncode
                self.stderr = done.stderr.decode("utf-8", "replace")
            except subprocess.TimeoutExpired as e:
                self.status = "timeout"
                self.stderr = (e.stderr or b"").decode("utf-8", "replace")
            if person:
                person.join()
            # Hand-off handlers are processes of their own; wait for all of them before reading their log.
            # A program that hung is ended with the rest of this prefix's processes, which are all ours.
            server_env = {**env, "WINEPREFIX": args.prefix}
            if self.status == "timeout":
                subprocess.run(["wineserver", "-k"], env=server_env, timeout=TIMEOUT)
            try:
                subprocess.run(["wineserver", "-w"], env=server_env, timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                subprocess.run(["wineserver", "-k"], env=server_env, timeout=TIMEOUT)
                self.status = f"{self.status}, and processes of the prefix did not end"
        self.records = []
        if os.path.exists(self.engine_log):
            with open(self.engine_log, encoding="utf-8") as f:
                self.records = [json.loads(line) for line in f if line.strip()]
        self.handoffs = []
        if os.path.exists(self.handoff_log):
            with open(self.handoff_log, encoding="utf-8") as f:
                self.handoffs = [line.rstrip("\n") for line in f if line.strip()]
        print(f"exit status: {self.status}\nstandard error:\n{self.stderr}")
        for r in self.records:
            if r["event"] in ("qi-miss", "not-implemented", "over-release", "script-error", "handler-failed"):
                print("engine note:", json.dumps(r))

    def events(self, event, **match):
        return [r for r in self.records if r["event"] == event and all(r.get(k) == v for k, v in match.items())]

    def live_records(self):
        """The engine's log as written so far, while the program runs."""
        try:
            with open(self.engine_log, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def one(self, event, **match):
        found = self.events(event, **match)
        return found[-1] if found else {}

    def at(self, record):
        """The position of this very record in the log (equal records elsewhere do not count)."""
        return next((i for i, r in enumerate(self.records) if r is record), -1)

    def between(self, first, last):
        """The records after record `first` and before record `last` (none when either is missing)."""
        if self.at(first) < 0 or self.at(last) < 0:
            return []
        return self.records[self.at(first) + 1:self.at(last)]

    def of_generation(self, generation, event, *keys):
        """The listed fields of each record of `event` made in one generation of the engine."""
        return [tuple(r.get(k) for k in keys) for r in self.events(event, generation=generation)]

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def check_clean_exit(f, run):
    f.equal(run.status, 0, "the program ends with status 0 when the engine closes its window")
    f.check(run.one("closing-window").get("title") == "Korvid", "the engine closed the window captioned Korvid",
            run.one("closing-window"))
    f.check(not run.events("over-release"), "no interface is released more often than it was handed out")


# ---- scenarios ----

def profile_folder(args):
    """The profile folder inside the tests' Wine prefix, as a path of this machine."""
    return os.path.join(args.prefix, "drive_c", "users", getpass.getuser(), "AppData", "Local", "app.korvid.desktop")


def scenario_startup(args, f, devmode=False):
    host = args.development_host if devmode else args.production_host
    # A first start for this user: the profile folder does not exist yet.
    shutil.rmtree(profile_folder(args), ignore_errors=True)
    run = Run(args, "", ["--devmode"] if devmode else [])
    check_clean_exit(f, run)
    probes = run.events("probe")
    f.equal(len(probes), 1, "the engine is probed once")
    f.check(probes and probes[0].get("browser_folder") is None, "the probe names no browser folder")
    env = run.one("create-environment")
    f.check(probes and env and run.records.index(probes[0]) < run.records.index(env),
            "the probe comes before the environment")
    f.check("browser_folder" in env and env["browser_folder"] is None, "no browser executable folder")
    f.equal(env.get("user_data_folder"), env.get("local_app_data", "?") + "\\app.korvid.desktop",
            "the user data folder is the profile folder in the local application-data folder")
    f.check(env.get("user_data_folder_is_directory") is True, "the profile folder is created before the engine starts")
    overrides = run.one("loader-overrides")
    f.check(overrides and all(v is None for k, v in overrides.items() if k not in ("event", "generation")),
            "the program sets none of the loader's overrides", overrides)
    for version in range(2, 9):
        f.equal(run.one("options-interface", version=version).get("result"), "0x00000000",
                f"the options object answers for options version {version}")
    options = {
        "AdditionalBrowserArguments": START_ARGUMENTS,
        "Language": EXPECTED_LANGUAGE,
        "TargetCompatibleBrowserVersion": "145.0.3800.47",
        "AllowSingleSignOnUsingOSPrimaryAccount": 0,
        "ExclusiveUserDataFolderAccess": 0,
        "IsCustomCrashReportingEnabled": 0,
        "EnableTrackingPrevention": 1,
        "AreBrowserExtensionsEnabled": 0,
        "ChannelSearchKind": 0,
        "ReleaseChannels": 0xF,
        "ScrollBarStyle": 0,
    }
    for name, want in options.items():
        got = run.one("option", name=name)
        f.equal((got.get("result"), got.get("value")), ("0x00000000", want), f"environment option {name}")
        if isinstance(want, str):
            f.equal(got.get("co_task_mem"), 1, f"{name} is allocated with CoTaskMemAlloc")

    controller = run.one("create-controller")
    f.check(controller.get("parent_is_window") and controller.get("root_title") == "Korvid",
            "the controller is created in the main window", controller)
    user_agent = BASE_USER_AGENT + (" KorvidDev" if devmode else "")
    f.equal(len(user_agent), 139 if devmode else 129, "the expected user agent's length")
    f.equal([r["value"] for r in run.events("setting", name="UserAgent")], [user_agent], "the user agent")
    final = run.one("final-state")
    settings = final.get("settings", {})
    want_settings = {
        "IsScriptEnabled": 1, "IsStatusBarEnabled": 0, "AreDevToolsEnabled": 0,
        "AreDefaultContextMenusEnabled": 1, "IsZoomControlEnabled": 0, "IsPinchZoomEnabled": 0,
        "AreBrowserAcceleratorKeysEnabled": 1, "IsGeneralAutofillEnabled": 1, "IsSwipeNavigationEnabled": 0,
        "IsNonClientRegionSupportEnabled": 1,
    }
    for name, want in want_settings.items():
        f.equal(settings.get(name), want, f"setting {name}")
    f.equal(run.events("setting", name="AreBrowserAcceleratorKeysEnabled"), [],
            "AreBrowserAcceleratorKeysEnabled is not touched")
    f.equal(run.events("controller-put", name="DefaultBackgroundColor"), [], "DefaultBackgroundColor is not touched")
    f.equal(run.events("profile-put", name="PreferredColorScheme"), [], "PreferredColorScheme is not touched")
    f.equal(final.get("allow_external_drop"), 0, "AllowExternalDrop is off")
    f.equal(run.one("engine-drop-target-registered").get("result"), "0x00000000",
            "the engine registered its drop target on its content window")
    f.equal((final.get("engine_drop_target_revoked"), final.get("other_drop_target_registered")), (True, True),
            "the shell replaced the engine's drop target with its own")
    f.equal(run.events("open-dev-tools-window"), [], "developer tools are never opened")
    shell_navigations = run.events("navigation-starting", origin="shell")
    f.equal([n["uri"] for n in shell_navigations][:1], [f"https://{host}/login"], "the start URL")
    f.equal(run.one("navigation-answer", uri=f"https://{host}/login").get("cancel"), False,
            "the start URL passes the navigation hook")
    f.equal(final.get("source"), f"https://{host}/login", "the window shows the login page")
    f.equal(len(run.events("add-handler", name="ProcessFailed")), 1, "the shell watches the engine's processes")
    f.equal(run.handoffs, [], "nothing is handed off at start")
    f.equal(run.stderr, "", "nothing is written to standard error")
    return run


def scenario_profile_is_a_file(args, f):
    path = profile_folder(args)
    shutil.rmtree(path, ignore_errors=True)
    with open(path, "w") as stand_in:
        stand_in.write("not a folder\n")
    try:
        run = Run(args, "")
        is_file = os.path.isfile(path)
    finally:
        os.remove(path)
    env = run.one("create-environment")
    f.equal(env.get("user_data_folder"), env.get("local_app_data", "?") + "\\app.korvid.desktop",
            "the path is handed to the engine unchanged")
    f.equal(env.get("user_data_folder_is_directory"), False, "no folder was made in the file's place")
    f.check(is_file, "the file is left as it was")
    check_clean_exit(f, run)
    return run


def scenario_devmode(args, f):
    run = scenario_startup(args, f, devmode=True)
    run.cleanup()
    # In development mode the navigation hook allows only the development host.
    script = f"navigate https://{args.production_host}/x user\nnavigate https://{args.development_host}/y user\n"
    run = Run(args, script, ["--devmode"])
    check_clean_exit(f, run)
    f.equal(run.one("navigation-answer", uri=f"https://{args.production_host}/x").get("cancel"), True,
            "the production host leaves the window in development mode")
    f.equal(run.one("navigation-answer", uri=f"https://{args.development_host}/y").get("cancel"), False,
            "the development host stays in the window")
    f.equal(run.handoffs, [f"https https://{args.production_host}/x"], "the production page goes to the browser")
    return run


def navigation_table(h, other):
    """(address the page navigates to, allowed?, handed-off serialisation or None)"""
    return [
        (f"https://{h}/path?q=1#frag", True, None),
        (f"https://{h}:8443/x", True, None),
        (f"https://user:pw@{h}/", True, None),
        (f"HTTPS://{h.upper()}/Caps", True, None),
        (f"http://{h}/", False, f"http://{h}/"),
        (f"https://sub.{h}/", False, f"https://sub.{h}/"),
        (f"https://{h}./", False, f"https://{h}./"),
        ("https://127.0.0.1/", False, "https://127.0.0.1/"),
        (f"https://{other}/", False, f"https://{other}/"),
        ("https://example.com/a?b=c#d", False, "https://example.com/a?b=c#d"),
        ("HTTPS://Example.COM:443/Path", False, "https://example.com/Path"),
        ("http://example.com/", False, "http://example.com/"),
        ("mailto:someone@example.com?subject=Hi", False, "mailto:someone@example.com?subject=Hi"),
        ("tel:+15551234", False, "tel:+15551234"),
        ("sms:+15551234?body=hello", False, "sms:+15551234?body=hello"),
        ("about:blank", False, None),
        ("data:text/html,hi", False, None),
        (f"blob:https://{h}/0b0c0d0e", False, None),
        ("file:///C:/x.txt", False, None),
        ("ftp://example.com/", False, None),
        ("korvid-custom:thing", False, None),
        # Addresses our parser rejects never reach the hook, and the window does not go there.
        ("https://exa%mple.com/", False, None),
        ("http://[::1/", False, None),
    ]


def scenario_navigation_policy(args, f):
    table = navigation_table(args.production_host, args.development_host)
    script = "".join(f"navigate {uri} user\n" for uri, _, _ in table)
    script += f"navigate https://{args.production_host}/after redirect\n"
    run = Run(args, script)
    check_clean_exit(f, run)
    answers = [r for r in run.events("navigation-answer")][1:]  # the first is the start URL
    f.equal(len(answers), len(table) + 1, "every scripted navigation reached the shell")
    for (uri, allowed, _), answer in zip(table, answers):
        f.equal((answer.get("uri"), answer.get("cancel")), (uri, not allowed),
                f"navigation to {uri} is {'allowed' if allowed else 'refused'}")
    f.equal(run.one("navigation-answer", uri=f"https://{args.production_host}/after").get("cancel"), False,
            "a server redirect on the service host is allowed")
    want = sorted(f"{h.split(':')[0]} {h}" for _, _, h in table if h)
    f.equal(sorted(run.handoffs), want, "exactly the external addresses reach their scheme's handler, serialised")
    f.equal(run.stderr, "", "no hand-off failed")
    f.equal(run.one("final-state").get("source"), f"https://{args.production_host}/after",
            "refused navigations leave the window on its document")
    return run


def popup_table(h):
    """(requested address or '' for none, handed-off serialisation or None); every answer is deny."""
    return [
        (f"https://{h}/popup", f"https://{h}/popup"),
        ("https://example.com/p?x=1#y", "https://example.com/p?x=1#y"),
        ("http://example.com/", "http://example.com/"),
        ("mailto:a@example.com", "mailto:a@example.com"),
        ("tel:+15550000", "tel:+15550000"),
        ("sms:+15550001", "sms:+15550001"),
        ("about:blank", None),
        ("", None),
        ("ftp://example.com/", None),
        ("javascript:void(0)", None),
    ]


def scenario_popup_policy(args, f):
    table = popup_table(args.production_host)
    script = "".join(f"new-window {uri} user\n" if uri else "new-window\n" for uri, _ in table)
    run = Run(args, script)
    check_clean_exit(f, run)
    answers = run.events("new-window-answer")
    f.equal(len(answers), len(table), "every new-window request reached the shell")
    for (uri, _), answer in zip(table, answers):
        f.equal((answer.get("uri"), answer.get("outcome")), (uri, "denied"),
                f"popup for {uri or '(no address)'} is denied without a window")
    want = sorted(f"{h.split(':')[0]} {h}" for _, h in table if h)
    f.equal(sorted(run.handoffs), want, "popups for external addresses reach their scheme's handler")
    # The shell may read the requested window features to hand them to the popup hook; whether the hook
    # itself reads them cannot be seen from the engine, so the reads are only shown.
    print("window features read by the shell:", sorted({r["name"] for r in run.events("window-features-read")}))
    f.equal(run.stderr, "", "no hand-off failed")
    return run


def scenario_handoff_failure(args, f):
    # No handler for "sms" in this run: Windows (here Wine) refuses, after a message of its own.
    regedit(args, "REGEDIT4\n\n[-HKEY_CLASSES_ROOT\\sms]\n")
    try:
        run = Run(args, "navigate sms:+15551111 user\nnew-window sms:+15552222 user\n")
    finally:
        register_handlers(args)
    check_clean_exit(f, run)
    f.equal(run.one("navigation-answer", uri="sms:+15551111").get("cancel"), True, "the navigation is refused")
    f.equal(run.one("new-window-answer", uri="sms:+15552222").get("outcome"), "denied", "the popup is denied")
    lines = run.stderr.split("\n")
    f.equal(len(lines), 3, "two lines on standard error, each ending in a line feed")
    # Wine 8 returns FALSE from ShellExecuteExW here with the thread's last error at 0 (and hInstApp
    # SE_ERR_NOASSOC) after its message; Windows leaves ERROR_NO_ASSOCIATION. So any code is accepted,
    # and the line's form is what is checked.
    pattern = r"^Failed to open external %s: \S.* \(os error [0-9]+\)$"
    f.check(len(lines) > 0 and re.match(pattern % "URL", lines[0]) is not None, "the navigation hook's line",
            lines[:1])
    f.check(len(lines) > 1 and re.match(pattern % "popup", lines[1]) is not None, "the popup hook's line",
            lines[1:2])
    f.equal(len(run.events("dialog")), 2, "Wine showed its own message for each refused address")
    f.equal(run.handoffs, [], "nothing reached a handler")
    return run


LOCAL_ORIGIN = "http://korvid.localhost"
EMBEDDED_PAGE = "<!doctype html><html><body></body></html>\n"


def bridge_table(h):
    """(page address or None for the window's document, request name, refusal text)"""
    return [
        (None, "plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL"),
        (None, "plugin:event|listen", "Command plugin:event|listen not allowed by ACL"),
        (None, "plugin:app|version", "Command plugin:app|version not allowed by ACL"),
        (None, "plugin:", "Command plugin: not allowed by ACL"),
        (None, "my_command", "Command my_command not found"),
        (None, "opener|open_url", "Command opener|open_url not found"),
        (f"{LOCAL_ORIGIN}/index.html", "plugin:event|listen", "Command plugin:event|listen not allowed by ACL"),
        (f"{LOCAL_ORIGIN}/", "plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL"),
        (f"{LOCAL_ORIGIN}/index.html", "save_everything", "Command save_everything not found"),
        (f"https://{h}/frame", "plugin:window|close", "Command plugin:window|close not allowed by ACL"),
    ]


def scenario_bridge(args, f):
    # Requests as the page's bridge script posts them: a JSON text with an id, the name and the payload.
    table = bridge_table(args.production_host)
    script = ""
    for number, (source, name, _) in enumerate(table, start=1):
        payload = {"url": "https://example.com/", "with": None} if "open_url" in name else {}
        text = json.dumps({"id": number, "cmd": name, "payload": payload}, separators=(",", ":"))
        script += f"message-string-from {source} {text}\n" if source else f"message-string {text}\n"
    run = Run(args, script)
    check_clean_exit(f, run)
    # The replies each message got, in order: the records between the message and the next one.
    replies, current = [], None
    for r in run.records:
        if r["event"] == "web-message":
            current = []
            replies.append(current)
        elif r["event"] == "post-web-message" and current is not None:
            current.append(r)
    f.equal(len(replies), len(table), "every request reached the shell")
    for number, ((source, name, text), got) in enumerate(zip(table, replies), start=1):
        decoded = []
        for reply in got:
            try:
                decoded.append((reply["as"], json.loads(reply["text"])))
            except ValueError:
                decoded.append((reply["as"], reply["text"]))
        f.equal(decoded, [("json", {"id": number, "error": text})],
                f"{name} from {source or 'the service page'} is refused with its text, as a JSON reply")
    f.equal(run.handoffs, [], "no refused request opened anything")
    scripts = run.events("add-script")
    first_navigation = run.one("navigate")
    f.check(len(scripts) >= 1 and first_navigation and
            all(run.records.index(s) < run.records.index(first_navigation) for s in scripts),
            "the page scripts are in place before the first page loads")
    f.check(any("__KORVID__" in (s.get("script") or "") and "opener" in s.get("script") for s in scripts),
            "pages receive the global API object with its opener member")
    return run


def scenario_local_content(args, f):
    paths = ["/", "/index.html", "/index", "/a/b/c", "/deep/path/", "/style.css", "/x/index.html?q=1"]
    script = "".join(f"resource {LOCAL_ORIGIN}{p} {context}\n" for p, context in zip(paths, [1, 1, 1, 3, 1, 2, 7]))
    script += f"resource https://{args.production_host}/app.js 6\n"
    run = Run(args, script)
    check_clean_exit(f, run)
    for path in paths:
        uri = LOCAL_ORIGIN + path
        answer = run.one("resource-answer", uri=uri)
        headers = {name.lower(): value for name, value in answer.get("headers", [])}
        f.check(answer.get("response") is True and answer.get("status") == 200 and answer.get("body") == EMBEDDED_PAGE,
                f"{uri} serves the embedded page", answer)
        f.check(headers.get("content-type", "").startswith("text/html"), f"{uri} is served as HTML", headers)
        f.check("content-security-policy" not in headers, f"{uri} carries no policy header", headers)
    remote = run.one("resource-request", uri=f"https://{args.production_host}/app.js")
    f.equal(remote.get("filtered"), False, "the service's own resources are not intercepted")
    return run


def failure_scenario(kind, how, code):
    def scenario(args, f):
        run = Run(args, f"{kind} {how} {code}\n")
        f.equal(run.status, 101, "start-up ends with status 101")
        prefix = "Failed to setup app: error encountered during setup hook: failed to create webview: WebView2 error: "
        f.check(run.stderr.startswith(prefix) and len(run.stderr) > len(prefix) + 1 and run.stderr.endswith("\n"),
                "one report: the engine's error after 'failed to create webview: WebView2 error: '", run.stderr)
        f.equal(run.stderr.count("\n"), 1, "the report is the only line on standard error")
        f.equal(run.events("navigation-starting"), [], "no page is loaded")
        if kind == "controller":
            f.equal(len(run.events("create-controller")), 1, "the controller was asked for once")
        return run
    return scenario


def scenario_missing_engine(args, f):
    run = Run(args, "probe fail 0x80070002\n")
    f.equal(run.status, 101, "start-up ends with status 101")
    dialogs = run.events("dialog")
    f.equal([d.get("title") for d in dialogs], ["Error"], "one dialog titled Error")
    f.check(dialogs and "Could not find the WebView2 Runtime." in dialogs[0].get("texts", ""),
            "the dialog names the missing runtime", dialogs)
    f.check(run.stderr.rstrip("\n").endswith("Could not find the webview runtime, make sure it is installed"),
            "the report names the missing runtime", run.stderr)
    f.equal(run.events("create-environment"), [], "no environment is created")
    return run


def scenario_theme(args, f):
    run = Run(args, "theme dark\ntheme light\n")
    check_clean_exit(f, run)
    sequence = [(r["event"], r.get("to", r.get("value"))) for r in run.records
                if r["event"] in ("theme", "profile-put") and r.get("name", "PreferredColorScheme") == "PreferredColorScheme"]
    f.equal(sequence, [("theme", "dark"), ("profile-put", 2), ("theme", "light"), ("profile-put", 1)],
            "each switch of the Windows theme sets the page's preferred colour scheme to match, and only then")
    return run


# The callbacks fail closed: an exception between reading the engine's address and deciding leaves the
# navigation cancelled and the popup handled (no window), and hands nothing off. The exception is a
# real one in the shell's own code: the process runs under a limit on its address space, and when the
# shell reads an "out-of-memory" address (8 Mi characters) the engine has left it room for that
# address and too little for the shell's UTF-8 copy of it, so the conversion cannot allocate.
ADDRESS_SPACE_LIMIT = 8 << 30
UNEXPECTED = "0x8000FFFF"  # what the shell's handler returns when its callback threw


def scenario_fail_closed(args, f):
    h = args.production_host
    script = (f"navigate https://{h}/long?q= user long\n"
              f"navigate https://{h}/starved?q= user out-of-memory\n"
              f"navigate https://{h}/after user\n"
              "new-window https://example.com/starved?q= user out-of-memory\n"
              "new-window https://example.com/after user\n")
    run = Run(args, script, address_space_limit=ADDRESS_SPACE_LIMIT)
    check_clean_exit(f, run)
    taken = run.events("address-space-taken")
    f.check(len(taken) == 2 and all(t.get("process_limited") and t.get("room_kept") for t in taken),
            "the engine left the process too little room twice, under the address-space limit", taken)

    def navigation(uri):
        start, answer = run.one("navigation-starting", uri=uri), run.one("navigation-answer", uri=uri)
        failed = [r.get("result") for r in run.between(start, answer) if r["event"] == "handler-failed"]
        return answer.get("cancel"), failed

    f.equal(navigation(f"https://{h}/long?q="), (False, []),
            "with room to spare, the same long address on the service host is read and allowed")
    f.equal(navigation(f"https://{h}/starved?q="), (True, [UNEXPECTED]),
            "the callback threw while reading the address, and the navigation stayed cancelled")
    f.equal(navigation(f"https://{h}/after"), (False, []), "the next navigation is decided as usual")

    popup_start = run.one("new-window-requested", uri="https://example.com/starved?q=")
    popup_answer = run.one("new-window-answer", uri="https://example.com/starved?q=")
    f.equal([r.get("result") for r in run.between(popup_start, popup_answer) if r["event"] == "handler-failed"],
            [UNEXPECTED], "the popup callback threw while reading the address")
    f.equal((popup_answer.get("handled"), popup_answer.get("outcome")), (True, "denied"),
            "the popup stayed handled: no window")
    f.equal(run.one("new-window-answer", uri="https://example.com/after").get("outcome"), "denied",
            "the next popup is decided as usual")
    f.equal(run.handoffs, ["https https://example.com/after"],
            "nothing was handed off for the addresses that could not be decided")
    f.equal(run.stderr, "", "nothing is written to standard error")
    return run


def renderer_script(h, kind):
    return f"navigate https://{h}/page user\nprocess-failed {kind}\nprocess-failed {kind}\nnavigate https://{h}/next user\n"


def scenario_renderer_failure(args, f):
    h = args.production_host
    # A renderer that ends: the shell reloads the page once; the same failure right after that reload is
    # left to the engine (its own error page).
    for kind in ("render-exited",):
        run = Run(args, renderer_script(h, kind))
        check_clean_exit(f, run)
        failures = run.events("process-failed")
        reloads = run.events("reload")
        f.equal([(r.get("source"), r.get("dead")) for r in reloads], [(f"https://{h}/page", False)],
                f"{kind}: the page is reloaded once")
        f.check(len(failures) == 2 and reloads and run.at(failures[0]) < run.at(reloads[0]) < run.at(failures[1]),
                f"{kind}: the reload answers the first failure", failures)
        reloaded = run.one("navigation-starting", origin="reload")
        f.equal(reloaded.get("uri"), f"https://{h}/page", f"{kind}: the reload loads the page the window showed")
        f.equal([a.get("cancel") for a in run.events("navigation-answer", uri=f"https://{h}/page")], [False, False],
                f"{kind}: the reload passes the navigation hook like the first load")
        f.equal(len(run.events("create-environment")), 1, f"{kind}: the web view is not built again")
        f.equal(run.one("final-state").get("source"), f"https://{h}/next", f"{kind}: the page goes on as usual")
        run.cleanup()
    # Every other kind the engine recovers from by itself: the shell does nothing.
    others = ["frame-render-exited", "utility-exited", "sandbox-helper-exited", "gpu-exited", "ppapi-plugin-exited",
              "ppapi-broker-exited", "unknown-exited"]
    run = Run(args, "".join(f"process-failed {kind}\n" for kind in others))
    check_clean_exit(f, run)
    f.equal([r.get("kind") for r in run.events("process-failed-handled")], others, "every failure reached the shell")
    f.equal(run.events("reload"), [], "no reload for failures the engine recovers from")
    f.equal(len(run.events("create-environment")), 1, "no new web view for them either")
    f.equal(run.stderr, "", "nothing is written to standard error")
    return run


def xdotool(env, *words):
    return subprocess.run(["xdotool", *words], env=env, capture_output=True, text=True, timeout=30).stdout


def wait_until(what, probe, timeout=60):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def answer_question(keys, settled):
    """A person who sees the question about the page, answers it with `keys`, waits until the engine's
    log shows what the answer leads to (`settled` of its records), then closes the window with Alt+F4."""
    def person(env, run):
        def questions():
            return xdotool(env, "search", "--onlyvisible", "--name", "^Page unresponsive$").split()
        try:
            question = wait_until("the question", questions, timeout=20)[0]
        except AssertionError:
            names = [xdotool(env, "getwindowname", w).strip() for w in xdotool(env, "search", "--onlyvisible",
                                                                                 "--name", ".").split()]
            raise AssertionError("no question among the windows %r; the engine's log: %r" % (
                names, [r["event"] for r in run.live_records()][-8:]))
        xdotool(env, "windowfocus", "--sync", question)
        xdotool(env, "key", "--window", question, *keys)
        wait_until("the question to go", lambda: not questions())
        wait_until("the answer's outcome in the engine's log", lambda: settled(run.live_records()))
        window = wait_until("the window", lambda: xdotool(env, "search", "--onlyvisible", "--name",
                                                         "^Korvid$").split())[0]
        xdotool(env, "windowfocus", "--sync", window)
        xdotool(env, "key", "--window", window, "alt+F4")
    return person


def scenario_unresponsive_page(args, f):
    h = args.production_host
    script = f"navigate https://{h}/page user\nprocess-failed render-unresponsive\nkeep-open\nleave-dialogs\n"
    # Reload: the engine's reload of the page, which passes the navigation hook like the first load.
    reloaded = lambda records: len([r for r in records if r["event"] == "navigation-answer"]) >= 2
    run = Run(args, script, user=answer_question(["Tab", "Return"], reloaded))
    f.equal(run.user_error, None, "the person saw the question, answered Reload and closed the window")
    f.equal(run.status, 0, "Reload: the program ends with status 0 when the window is closed")
    f.equal([r.get("source") for r in run.events("reload")], [f"https://{h}/page"], "Reload: the page is reloaded")
    reloaded = run.one("navigation-starting", origin="reload")
    f.equal(reloaded.get("uri"), f"https://{h}/page", "Reload: the reload loads the page the window showed")
    f.equal([a.get("cancel") for a in run.events("navigation-answer", uri=f"https://{h}/page")], [False, False],
            "Reload: the reload passes the navigation hook like the first load")
    f.equal([(d.get("title"), d.get("texts")) for d in run.events("dialog")],
            [("Page unresponsive", "This page isn't answering\nYou can wait for it, or reload it.\n&Wait\n&Reload")],
            "Reload: the question and its buttons")
    f.equal(run.stderr, "", "Reload: nothing is written to standard error")
    run.cleanup()
    # Wait: nothing happens to the page.
    # (The question is gone, and the engine has nothing more to play: the page stays as it is.)
    run = Run(args, script, user=answer_question(["Return"], lambda records: True))
    f.equal(run.user_error, None, "the person saw the question, answered Wait and closed the window")
    f.equal(run.status, 0, "Wait: the program ends with status 0 when the window is closed")
    f.equal(run.events("reload"), [], "Wait: no reload")
    f.equal(run.events("navigation-starting", origin="reload"), [], "Wait: no navigation for a reload")
    f.equal(run.stderr, "", "Wait: nothing is written to standard error")
    run.cleanup()
    # Nobody answers, and the engine closes the window: the question goes with it.
    run = Run(args, f"navigate https://{h}/page user\nprocess-failed render-unresponsive\n")
    check_clean_exit(f, run)
    f.equal(run.events("reload"), [], "unanswered: no reload")
    f.equal(run.stderr, "", "unanswered: nothing is written to standard error")
    return run


def scenario_browser_failure(args, f):
    h = args.production_host
    bridge_request = json.dumps({"id": 1, "cmd": "plugin:app|version", "payload": {}}, separators=(",", ":"))
    script = (f"navigate https://{h}/page user\n"
              "process-failed browser-exited\n"
              "navigate https://example.com/after user\n"
              "new-window https://example.com/popup user\n"
              f"message-string {bridge_request}\n"
              f"resource {LOCAL_ORIGIN}/ 1\n")
    run = Run(args, script)
    check_clean_exit(f, run)
    f.equal(run.stderr, "", "nothing is written to standard error")
    environments = run.events("create-environment")
    f.equal([e.get("generation") for e in environments], [0, 1], "a new environment once the browser process ended")
    gone = run.one("browser-process-gone")
    closed = run.events("controller-close", controller_generation=0)
    f.check(gone and closed and len(environments) == 2 and
            run.at(gone) < run.at(closed[0]) < run.at(environments[1]),
            "the old controller is closed before the new environment is asked for", closed)
    f.equal(run.events("navigate", dead=True) + run.events("reload", dead=True), [],
            "nothing is asked of the web view that went with the browser process")
    # The new web view is built as at start: the same environment, options, settings, handlers, scripts
    # and local content, then the start URL.
    same = [
        ("create-environment", ("user_data_folder", "options", "handler"), "the environment's folder and options"),
        ("option", ("name", "value"), "the environment options"),
        ("create-controller", ("parent_is_window", "root_title"), "the controller's window"),
        ("setting", ("name", "value"), "the settings"),
        ("add-handler", ("object", "name"), "the event handlers"),
        ("add-script", ("script",), "the page scripts"),
        ("add-resource-filter", ("uri", "context"), "the local content"),
        ("navigate", ("uri",), "the start URL"),
    ]
    for event, keys, what in same:
        first = run.of_generation(0, event, *keys)
        f.check(first and first == run.of_generation(1, event, *keys), f"the rebuilt web view has {what} of the first",
                (first, run.of_generation(1, event, *keys)))
    f.equal(run.of_generation(1, "navigate", "uri"), [(f"https://{h}/login",)], "the rebuilt web view loads the start URL")
    f.equal(run.one("navigation-answer", uri=f"https://{h}/login", generation=1).get("cancel"), False,
            "the start URL passes the new navigation hook")
    f.equal(run.one("navigation-answer", uri="https://example.com/after").get("cancel"), True,
            "the new navigation hook refuses another host")
    f.equal(run.one("new-window-answer", uri="https://example.com/popup").get("outcome"), "denied",
            "the new popup hook denies the popup")
    f.equal(sorted(run.handoffs), ["https https://example.com/after", "https https://example.com/popup"],
            "both refused addresses are handed off by the new hooks")
    reply = run.one("post-web-message")
    f.equal(json.loads(reply.get("text", "null")), {"id": 1, "error": "Command plugin:app|version not allowed by ACL"},
            "the new bridge refuses the request")
    answer = run.one("resource-answer", uri=f"{LOCAL_ORIGIN}/")
    f.equal((answer.get("status"), answer.get("body")), (200, EMBEDDED_PAGE), "the local content is served again")
    final = run.one("final-state")
    f.equal(final.get("source"), f"https://{h}/login", "the window shows the start page")
    f.equal((final.get("engine_drop_target_revoked"), final.get("other_drop_target_registered")), (True, True),
            "the shell replaced the new engine's drop target with its own")
    return run


REBUILD_REPORT = "Failed to setup app: error encountered during setup hook: failed to create webview: WebView2 error: "


def scenario_browser_failure_rebuild_fails(args, f):
    h = args.production_host
    for kind in ("environment", "controller"):
        run = Run(args, f"{kind} fail 0x80004005 from 2\nnavigate https://{h}/page user\n"
                        "process-failed browser-exited\nnavigate https://example.com/never user\n")
        f.equal(run.status, 101, f"{kind}: the run ends with status 101 when the web view can't be built again")
        f.check(run.stderr.startswith(REBUILD_REPORT) and run.stderr.endswith(" (0x80004005)\n"),
                f"{kind}: one report with the engine's error", run.stderr)
        f.equal(run.stderr.count("\n"), 1, f"{kind}: the report is the only line on standard error")
        f.equal(len(run.events(f"create-{kind}")), 2, f"{kind}: it was asked for once more")
        f.equal(run.events("navigation-starting", uri="https://example.com/never"), [], f"{kind}: no page goes on")
        f.equal(run.handoffs, [], f"{kind}: nothing is handed off")
        if kind == "environment":
            run.cleanup()
    return run


SCENARIOS = {
    "startup": scenario_startup,
    "devmode": scenario_devmode,
    "navigation-policy": scenario_navigation_policy,
    "popup-policy": scenario_popup_policy,
    "handoff-failure": scenario_handoff_failure,
    "environment-fails": failure_scenario("environment", "fail", "0x80070005"),
    "environment-call-fails": failure_scenario("environment", "return", "0x80070057"),
    "controller-fails": failure_scenario("controller", "fail", "0x8007000E"),
    "controller-call-fails": failure_scenario("controller", "return", "0x80004005"),
    "missing-engine": scenario_missing_engine,
    "bridge": scenario_bridge,
    "local-content": scenario_local_content,
    "theme": scenario_theme,
    "profile-is-a-file": scenario_profile_is_a_file,
    "fail-closed": scenario_fail_closed,
    "renderer-failure": scenario_renderer_failure,
    "unresponsive-page": scenario_unresponsive_page,
    "browser-failure": scenario_browser_failure,
    "browser-failure-rebuild-fails": scenario_browser_failure_rebuild_fails,
}


# ---- the prefix ----

def regedit(args, text):
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False, encoding="utf-8") as f:
        f.write(text)
    env = {**os.environ, "KORVID_WINE_PREFIX": args.prefix}
    subprocess.run(args.wine_run + ["regedit", "/S", wine_path(f.name)], env=env, check=True, timeout=TIMEOUT)
    subprocess.run(["wineserver", "-w"], env={**env, "WINEPREFIX": args.prefix}, timeout=TIMEOUT)
    os.unlink(f.name)


def register_handlers(args):
    # Wine reads URL handlers from HKEY_CLASSES_ROOT only (it does not merge HKCU\Software\Classes in).
    handler = wine_path(args.handler).replace("\\", "\\\\")
    text = "REGEDIT4\n"
    for scheme in HANDED_SCHEMES:
        text += (f'\n[-HKEY_CLASSES_ROOT\\{scheme}]\n[HKEY_CLASSES_ROOT\\{scheme}]\n@="URL:{scheme}"\n'
                 f'"URL Protocol"=""\n[HKEY_CLASSES_ROOT\\{scheme}\\shell\\open\\command]\n'
                 f'@="\\"{handler}\\" {scheme} \\"%1\\""\n')
    regedit(args, text)


def setup(args):
    env = {**os.environ, "KORVID_WINE_PREFIX": args.prefix}
    subprocess.run(args.wine_run + ["--init"], env=env, check=True, timeout=TIMEOUT)
    register_handlers(args)
    os.makedirs(args.locales, exist_ok=True)
    for locale in (UI_LOCALE, SYSTEM_LOCALE):
        subprocess.run(["localedef", "-i", locale, "-f", "UTF-8", os.path.join(args.locales, locale + ".UTF-8")],
                       check=True, timeout=TIMEOUT)
    print("prefix ready:", args.prefix)
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--wine-run", required=True, help="the Windows suite's Wine wrapper (,-separated command)")
    p.add_argument("--korvid", default="")
    p.add_argument("--engine", required=True)
    p.add_argument("--handler", required=True)
    p.add_argument("--prefix", required=True)
    p.add_argument("--locales", required=True)
    p.add_argument("--production-host", default="app.korvid.com")
    p.add_argument("--development-host", default="dev.korvid.com")
    p.add_argument("scenario", choices=["setup"] + sorted(SCENARIOS))
    args = p.parse_args()
    args.wine_run = [part for part in args.wine_run.split(",") if part]
    if args.scenario == "setup":
        return setup(args)
    f = Failures()
    run = SCENARIOS[args.scenario](args, f)
    if not f.items:
        run.cleanup()
    else:
        print(f"{len(f.items)} check(s) failed; the run's files are kept in {run.dir}")
    return 1 if f.items else 0


if __name__ == "__main__":
    sys.exit(main())
