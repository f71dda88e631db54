#!/usr/bin/env python3
"""Stand-in for the Korvid service: HTTPS on both service hosts, a login with a session cookie, and
pages with every kind of address and popup the client must decide.

Pages load a small script that reports what they see (their document token, address, element
positions) to /__report and runs the commands a test queues at /__control/commands. Everything the
service sees goes to a JSON-lines log: each request with its host and user agent, and each report.

Python standard library only; run inside the test sandbox, where the service hosts resolve to
127.0.0.1 and the test CA is trusted.
"""

import argparse
import html
import http.server
import json
import os
import secrets
import ssl
import threading
import time
import urllib.parse

# The hosts the client under test was built for; sandbox.py puts them into the environment.
PRODUCTION = os.environ["KORVID_PRODUCTION_HOST"]
DEVELOPMENT = os.environ["KORVID_DEVELOPMENT_HOST"]
USER, PASSWORD = "alice", "correct horse"

# Links of the navigation policy's table: (element id, href as the page writes it). The tests hold the
# expected outcome of each; the page only offers them.
LINKS = [
    ("same-page", "/lab?visit=2"),
    ("same-host-query", "https://{host}/page?q=1#frag"),
    ("same-host-port", "https://{host}:8443/page?port=1"),
    ("same-host-userinfo", "https://user:pw@{host}/page?userinfo=1"),
    ("same-host-capitals", "HTTPS://{HOST}/page?capitals=1"),
    ("http-same-host", "http://{host}/page?http=1"),
    ("sub-domain", "https://www.{host}/sub"),
    ("trailing-dot", "https://{host}./dot"),
    ("ip-address", "https://127.0.0.1/ip"),
    ("other-service-host", "https://{other}/other?x=1"),
    ("https-other", "https://example.org/a%20b/c?d=e&f#g"),
    ("http-other", "http://example.net/plain"),
    ("https-idn", "https://b\u00fccher.example/buch"),
    ("mailto", "mailto:someone@example.org?subject=Hi%20there"),
    ("tel", "tel:+1-555-0100"),
    ("sms", "sms:+15550100?body=hello"),
    ("about-blank", "about:blank"),
    ("data", "data:text/html,<p>data</p>"),
    ("file", "file:///etc/hostname"),
    ("ftp", "ftp://ftp.example.org/pub/file.txt"),
    ("custom", "korvid-test://open/thing"),
    ("javascript", "javascript:void(0)"),
    ("fragment", "#section-2"),
    ("redirect-inside", "/redirect?to=/page%3Fredirected%3D1"),
    ("redirect-outside", "/redirect?to=https://example.com/landing%3Fr%3D1"),
    ("redirect-mailto", "/redirect?to=mailto:redirected@example.org"),
    ("blank-https", "https://example.org/blank-target"),
    ("blank-sms", "sms:+15550199"),
    ("blank-same-host", "https://{host}/page?blank=1"),
]
# Links of the link-click interception page: (element id, href, target attribute or None).
INTERCEPTION_LINKS = [
    ("own-blank", "https://example.org/own-blank", "_blank"),
    ("own-named", "https://example.org/own-named", "elsewhere"),
    ("no-target", "https://example.org/no-target", None),
    ("empty-target", "https://example.org/empty-target", ""),
    ("mailto-plain", "mailto:plain@example.org", None),
    ("sms-blank", "sms:+15550142", "_blank"),
    ("relative-blank", "/page?relative=1", "_blank"),
    ("cancelled", "https://example.org/cancelled", "_blank"),
]
# Links with target=_blank: the new-window road rather than a navigation.
BLANK_TARGET = {"blank-https", "blank-sms", "blank-same-host"}

PAGE_SCRIPT = r"""
(function () {
  const token = Math.random().toString(36).slice(2) + Date.now().toString(36);
  function positions() {
    const out = {};
    for (const e of document.querySelectorAll('[id]')) {
      const r = e.getBoundingClientRect();
      out[e.id] = {x: r.left, y: r.top, w: r.width, h: r.height};
    }
    return out;
  }
  function report(kind, data) {
    return fetch('/__report', {method: 'POST', body: JSON.stringify(
      {kind: kind, token: token, href: location.href, data: data === undefined ? null : data})});
  }
  window.korvidReport = report;
  window.korvidPositions = positions;
  // A command is delivered again until its result reaches the service: a navigation that starts
  // stops the page's requests in flight, and the delivery or the report may be one of them. A command
  // runs once per document; a second delivery only repeats its report.
  const done = new Map();
  async function run(command) {
    if (done.has(command.id)) return report('result', done.get(command.id));
    let result = null, error = null, then = null;
    try { result = await (0, eval)(command.code); } catch (e) { error = String(e); }
    // A command that leaves the page returns a function: it runs once the report has been delivered,
    // since leaving cancels requests still in flight.
    if (typeof result === 'function') { then = result; result = null; }
    try { JSON.stringify(result); } catch (e) { result = String(result); }
    const outcome = {id: command.id, result: result === undefined ? null : result, error: error};
    done.set(command.id, outcome);
    await report('result', outcome);
    if (then) then();
  }
  async function poll() {
    for (;;) {
      try {
        const response = await fetch('/__control/commands?token=' + token, {cache: 'no-store'});
        for (const command of await response.json()) await run(command);
      } catch (e) {}
      await new Promise(r => setTimeout(r, 100));
    }
  }
  // Start-up timing for the benchmarks: the load event and the first contentful paint as wall-clock
  // milliseconds, so a runner can measure from the moment it started the program.
  function timing() {
    const origin = performance.timeOrigin;
    const navigation = performance.getEntriesByType('navigation')[0];
    const load = origin + (navigation ? navigation.loadEventStart : performance.now());
    const send = (paint) => report('timing', {load: load, fcp: paint ? origin + paint.startTime : null});
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    if (paint || typeof PerformanceObserver === 'undefined') return send(paint);
    let done = false;
    const observer = new PerformanceObserver((list) => {
      const entry = list.getEntriesByName('first-contentful-paint')[0];
      if (entry && !done) { done = true; observer.disconnect(); send(entry); }
    });
    try { observer.observe({type: 'paint', buffered: true}); } catch (e) { return send(null); }
    setTimeout(() => { if (!done) { done = true; observer.disconnect(); send(null); } }, 3000);
  }
  // Every navigation the engine starts in this window, as the page sees it (the Navigation API's navigate
  // event), kept for the tab across documents: what a test compares the client's decisions with.
  if (window.navigation && window === top) navigation.addEventListener('navigate', (event) => {
    if (event.navigationType === 'traverse' || event.destination.sameDocument) return;
    const started = JSON.parse(sessionStorage.getItem('korvidStarted') || '[]');
    started.push(event.destination.url);
    sessionStorage.setItem('korvidStarted', JSON.stringify(started));
  });
  window.addEventListener('load', () => {
    try { timing(); } catch (e) {}
    report('loaded', {title: document.title, positions: positions(), inner: [innerWidth, innerHeight],
                      dpr: devicePixelRatio, ua: navigator.userAgent, languages: navigator.languages});
    poll();
  });
})();
"""


def page(title, body, status=200):
    text = ("<!doctype html><html><head><meta charset=utf-8><title>%s</title>"
            "<style>body{font:14px sans-serif;margin:8px} .grid{display:grid;"
            "grid-template-columns:repeat(5,240px);gap:6px} .grid a,.grid button{display:block;"
            "height:26px;line-height:26px;overflow:hidden;white-space:nowrap;border:1px solid #99a;"
            "padding:0 4px;font-size:12px} input{margin:4px}</style></head><body>%s"
            "<script>%s</script></body></html>") % (html.escape(title), body, PAGE_SCRIPT)
    return status, {"Content-Type": "text/html; charset=utf-8"}, text.encode()


class State:
    def __init__(self, log_path):
        self.lock = threading.Lock()
        self.log_file = open(log_path, "a", buffering=1, encoding="utf-8")
        self.sessions = set()
        self.commands = []
        self.flaky = {}

    def log(self, entry):
        with self.lock:
            self.log_file.write(json.dumps(entry) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state: State = None
    scheme = "https"

    def log_message(self, *args):
        pass

    # ---- plumbing ----

    def host(self):
        return (self.headers.get("Host") or "").split(":")[0].lower()

    def session(self):
        cookies = {}
        for part in (self.headers.get("Cookie") or "").split(";"):
            name, _, value = part.strip().partition("=")
            cookies[name] = value
        value = cookies.get("korvid_session")
        return value if value in self.state.sessions else None

    def send(self, status, headers, body=b""):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def redirect(self, location, status=302, extra=None):
        headers = {"Location": location}
        headers.update(extra or {})
        self.send(status, headers)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def dispatch(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        internal = url.path.startswith("/__")
        body = self.read_body() if self.command == "POST" else b""
        if not internal:
            self.state.log({"kind": "request", "scheme": self.scheme, "method": self.command,
                            "host": self.headers.get("Host"),
                            "path": self.path, "user_agent": self.headers.get("User-Agent"),
                            "accept_language": self.headers.get("Accept-Language"),
                            "session": self.session() is not None, "body": body.decode(errors="replace"),
                            "cache_control": self.headers.get("Cache-Control")})
        route = {
            "/soak": self.soak, "/soak/data": self.soak_data, "/soak/image": self.soak_image,
            "/soak/app.js": self.soak_script, "/soak/app.css": self.soak_style,
            "/__report": self.report, "/__control/commands": self.commands, "/__control/queue": self.queue,
            "/login": self.login, "/home": self.home, "/lab": self.lab, "/page": self.plain,
            "/redirect": self.redirect_to, "/popups": self.popups, "/tone.wav": self.tone, "/": self.root,
            "/refresh": self.refresh, "/loop": self.loop,
            "/links": self.links, "/local-frame": self.local_frame, "/drop-zone": self.drop_zone,
            "/frames": self.frames, "/frame-doc": self.frame_doc, "/slow": self.slow,
            "/frames-more": self.frames_more, "/script-frame": self.script_frame,
            "/downloads": self.downloads, "/attachment": self.attachment, "/cut-off": self.cut_off,
            "/slow-download": self.slow_download,
            "/text-file": self.text_file, "/cross-frame": self.cross_frame,
            "/permissions": self.permissions, "/asking-frame": self.asking_frame,
            "/daily": self.daily,
            "/server-error": self.server_error, "/flaky": self.flaky,
            "/failing-frame": self.failing_frame,
            "/stage": self.stage, "/hostile-frame": self.hostile_frame,
        }.get(url.path, self.not_found)
        route(query, body)

    # ---- the test channel ----

    def report(self, query, body):
        try:
            entry = json.loads(body)
        except ValueError:
            entry = {"kind": "bad-report", "raw": body.decode(errors="replace")}
        entry["report"] = entry.pop("kind", None)
        entry["kind"] = "report"
        if entry["report"] == "result":
            ident = (entry.get("data") or {}).get("id")
            with self.state.lock:
                if not any(c.get("id") == ident for c in self.state.commands):
                    return self.send(204, {})  # a repeated report of a command already answered
                self.state.commands = [c for c in self.state.commands if c.get("id") != ident]
        self.state.log(entry)
        self.send(204, {})

    def commands(self, query, body):
        with self.state.lock:
            pending = list(self.state.commands)  # kept until their results arrive
        if pending:
            self.state.log({"kind": "delivered", "token": query.get("token", [""])[0],
                            "ids": [c.get("id") for c in pending]})
        self.send(200, {"Content-Type": "application/json"}, json.dumps(pending).encode())

    def queue(self, query, body):
        with self.state.lock:
            self.state.commands.append(json.loads(body))
        self.send(204, {})

    # ---- the service ----

    def root(self, query, body):
        self.redirect("/home" if self.session() else "/login")

    def login(self, query, body):
        if self.command == "POST":
            form = urllib.parse.parse_qs(body.decode())
            if form.get("user") == [USER] and form.get("password") == [PASSWORD]:
                token = secrets.token_hex(16)
                self.state.sessions.add(token)
                # A lasting cookie, as a "stay logged in" login gives: it must outlive the client's run.
                cookie = "korvid_session=%s; Max-Age=2592000; Path=/; Secure; HttpOnly; SameSite=Lax" % token
                return self.redirect("/home", 303, {"Set-Cookie": cookie})
            return self.send(*page("Korvid - log in", self.login_form("Wrong user name or password.")))
        if self.session():
            return self.redirect("/home")
        self.send(*page("Korvid - log in", self.login_form("")))

    def login_form(self, message):
        return ("<h1 id=heading>Log in to Korvid</h1><p id=message>%s</p>"
                "<form id=form method=post action=/login><label>User <input id=user name=user "
                "autocomplete=off></label><br><label>Password <input id=password name=password "
                "type=password></label><br><button id=submit type=submit>Log in</button></form>"
                "<p>(stand-in service: user <b>%s</b>, password <b>%s</b>)</p>"
                % (html.escape(message), USER, html.escape(PASSWORD)))

    def home(self, query, body):
        if not self.session():
            return self.redirect("/login")
        other = DEVELOPMENT if self.host() == PRODUCTION else PRODUCTION
        self.send(*page("Korvid - home", (
            "<h1 id=welcome>Welcome, %s</h1><p>These links leave the window: each goes to the "
            "program registered for its kind of address.</p><ul>"
            "<li><a id=home-web href='https://example.org/article'>An article on another web site</a>"
            "<li><a id=home-mail href='mailto:support@example.org'>Mail support</a>"
            "<li><a id=home-tel href='tel:+1-555-0100'>Call us</a>"
            "<li><a id=home-other href='https://%s/home'>The other service host</a>"
            "<li><a id=home-lab href='/lab'>Every kind of address (test page)</a>"
            "<li><a id=home-popups href='/popups'>Popups (test page)</a></ul>"
            % (USER, other))))

    def lab(self, query, body):
        host = self.host()
        other = DEVELOPMENT if host == PRODUCTION else PRODUCTION
        links = []
        for ident, href in LINKS:
            href = href.format(host=host, HOST=host.upper(), other=other)
            target = " target=_blank" if ident in BLANK_TARGET else ""
            links.append("<a id='%s' href='%s'%s>%s</a>" % (ident, html.escape(href, quote=True), target,
                                                             html.escape(ident)))
        forms = (
            "<form id=form-get action='https://example.org/search' method=get><input type=hidden name=q "
            "value='a b'><button id=submit-get>form GET elsewhere</button></form>"
            "<form id=form-post action='https://example.org/post' method=post><input type=hidden name=v "
            "value=1><button id=submit-post>form POST elsewhere</button></form>"
            "<form id=form-same action='/page' method=get><input type=hidden name=form value=1>"
            "<button id=submit-same>form GET same host</button></form>"
            "<form id=form-blank action='https://example.org/blank-form' target=_blank method=get>"
            "<button id=submit-blank>form to a new window</button></form>"
            "<button id=mail-by-script onclick=\"location.href='mailto:clicked-script@example.org'\">"
            "mail by script</button>")
        frame = ("<iframe id=frame title=frame width=300 height=40 "
                 "src='data:text/html,<p>inner frame</p>'></iframe>")
        self.send(*page("Korvid - lab", "<h1 id=heading>Lab</h1><div class=grid>%s%s</div>%s"
                         "<p id=section-2>section 2</p>" % ("".join(links), forms, frame)))

    def popups(self, query, body):
        self.send(*page("Korvid - popups", (
            "<h1 id=heading>Popups</h1><div class=grid>"
            "<button id=open-https onclick=\"window.open('https://example.org/popup')\">open https</button>"
            "<button id=open-blank onclick=\"window.open()\">open without address</button>"
            "<button id=open-sms onclick=\"window.open('sms:+15550123')\">open sms</button>"
            "</div>")))

    def tone(self, query, body):
        """Half a second of a 440 Hz tone, for the media tests."""
        import io
        import math
        import struct
        import wave
        buffer = io.BytesIO()
        with wave.open(buffer, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(8000)
            w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 8000)))
                                   for i in range(4000)))
        self.send(200, {"Content-Type": "audio/wav"}, buffer.getvalue())

    def plain(self, query, body):
        self.send(*page("Korvid - page", "<h1 id=heading>Page</h1><p id=query>%s</p>"
                        % html.escape(self.path)))

    def refresh(self, query, body):
        """A page that sends itself elsewhere with a refresh instruction instead of a link or script."""
        target = query.get("to", ["https://example.org/refreshed"])[0]
        self.send(*page("Korvid - refresh", "<meta http-equiv=refresh content='1;url=%s'>"
                        "<h1 id=heading>Leaving</h1>" % html.escape(target, quote=True)))

    def loop(self, query, body):
        self.redirect("/loop")

    def redirect_to(self, query, body):
        """A redirect to ?to=, after ?delay= seconds when given."""
        delay = float(query.get("delay", ["0"])[0])
        if delay:
            time.sleep(delay)
        self.redirect(query.get("to", ["/"])[0])

    def slow(self, query, body):
        """A page (or with ?json=1, a fetch answer) that takes ?delay= seconds to arrive."""
        time.sleep(float(query.get("delay", ["1"])[0]))
        if query.get("json"):
            return self.send(200, {"Content-Type": "application/json"}, b'{"slow": true}')
        self.send(*page("Korvid - slow", "<h1 id=heading>Slow</h1><p id=query>%s</p>" % html.escape(self.path)))

    def frames_more(self, query, body):
        """Frames of other kinds: one written inline (srcdoc) that reports itself, one from the other host
        with an SVG link, one from the other host that leaves by a link to a service path that redirects
        elsewhere, and one that moves itself on by script to ?then= addresses (comma-separated) without
        any user action."""
        other = DEVELOPMENT if self.host() == PRODUCTION else PRODUCTION
        srcdoc = html.escape("<script>fetch('/__report', {method: 'POST', body: JSON.stringify({kind: 'frame',"
                             " token: 'srcdoc', href: location.href, data: null})})</script>srcdoc", quote=True)
        moves = urllib.parse.quote(query.get("then", [""])[0], safe="")
        self.send(*page("Korvid - more frames", (
            "<h1 id=heading>More frames</h1>"
            "<iframe id=inline width=200 height=60 srcdoc=\"%s\"></iframe>"
            "<iframe id=svg width=300 height=80 src='https://%s/script-frame?svg=1'></iframe>"
            "<iframe id=redirecting width=300 height=80 src='https://%s/script-frame?away=1'></iframe>"
            "<iframe id=moving width=300 height=80 src='https://%s/script-frame?then=%s'></iframe>"
            "<iframe id=mail width=300 height=80 src='https://%s/script-frame?mail=1'></iframe>"
            % (srcdoc, other, other, other, moves, other))))

    def script_frame(self, query, body):
        """A frame document that reports its load; with ?svg=1 all of it is an SVG link to another
        document of its own; with ?away=1 all of it is a link to a service path redirecting elsewhere;
        with ?then=a,b it moves itself to each address in turn (100 ms apart) without any user action."""
        if query.get("svg"):
            content = ("<svg width=300 height=80 style='position:fixed;inset:0'><a href='/frame-doc?frame=svg'>"
                       "<rect width=300 height=80 fill='#cce'/></a></svg>")
        elif query.get("mail"):
            content = ("<a id=mail href='mailto:frame-link@example.org' "
                       "style='position:fixed;inset:0;display:block'>mail</a>")
        elif query.get("away"):
            content = ("<a id=away href='/redirect?to=https%3A%2F%2Fexample.com%2Faway-from-frame' "
                       "style='position:fixed;inset:0;display:block'>away</a>")
        else:
            content = "<p>moving</p>"
        self.send(200, {"Content-Type": "text/html; charset=utf-8"}, (
            "<!doctype html><meta charset=utf-8><title>frame</title>" + content + "<script>"
            "fetch('/__report', {method: 'POST', body: JSON.stringify({kind: 'frame', token: 'frame',"
            " href: location.href, data: null})});"
            "const then = (new URLSearchParams(location.search).get('then') || '').split(',').filter(Boolean);"
            "then.forEach((address, i) => setTimeout(() => { location.href = address; }, 300 + 100 * i));"
            "</script>").encode())

    def links(self, query, body):
        """Links for the link-click interception. ?base=<target> adds a base element with that target.
        Every click the page sees is reported with whether a handler before the page's own (the
        interception) cancelled it."""
        base = query.get("base", [None])[0]
        head = "<base target='%s'>" % html.escape(base, quote=True) if base is not None else ""
        links = "".join("<a id='%s' href='%s'%s>%s</a>" % (
            ident, html.escape(href, quote=True),
            "" if target is None else " target='%s'" % html.escape(target, quote=True), ident)
            for ident, href, target in INTERCEPTION_LINKS)
        script = ("<script>for (const kind of ['click', 'auxclick']) window.addEventListener(kind, e => {"
                  "const a = e.composedPath().find(n => n.id); window.korvidReport('click', {kind: kind,"
                  " id: a ? a.id : null, button: e.button, prevented: e.defaultPrevented}); });"
                  "for (const mode of ['open', 'closed']) document.getElementById(mode + '-shadow')"
                  ".attachShadow({mode: mode}).innerHTML = \"<a href='https://example.org/in-\" + mode +"
                  " \"-shadow' target=_blank><span style='display:block;width:200px;height:26px'>\" +"
                  " mode + \" shadow</span></a>\";"
                  "document.getElementById('cancelled').addEventListener('click', e => e.preventDefault());"
                  "</script>")
        self.send(*page("Korvid - links", head + "<h1 id=heading>Links</h1><div class=grid>%s"
                        "<div id=open-shadow></div><div id=closed-shadow></div></div>%s" % (links, script)))

    def local_frame(self, query, body):
        """The local content origin in a frame of a service page."""
        self.send(*page("Korvid - local frame", "<h1 id=heading>Local frame</h1><iframe id=local "
                        "width=300 height=60 src='korvid://localhost/deep/er/'></iframe>"))

    def frames(self, query, body):
        """Frames showing other addresses than the window's: another host (which then moves on by
        script), a redirect, a data: document, one with a link of its own, and one that a button adds.
        Frames post their address to the page, which keeps what it hears in window.frameMessages."""
        other = DEVELOPMENT if self.host() == PRODUCTION else PRODUCTION
        moved = urllib.parse.quote("https://%s/frame-doc?frame=moved" % other, safe="")
        self.send(*page("Korvid - frames", (
            "<h1 id=heading>Frames</h1><script>window.frameMessages = [];"
            "addEventListener('message', e => frameMessages.push(String(e.data)));</script>"
            # The buttons come first: the frame one of them adds must not move them.
            "<div><button id=show-frame onclick=\"const f = document.createElement('iframe'); f.id = 'shown';"
            " f.src = 'https://%s/frame-doc?frame=shown'; document.body.append(f)\">show a frame</button>"
            "<button id=leave onclick=\"location.href = 'https://example.org/by-button'\">leave</button></div>"
            "<iframe id=elsewhere width=300 height=80 src='https://%s/frame-doc?frame=elsewhere&then=%s'></iframe>"
            "<iframe id=redirected width=300 height=80 src='https://%s/redirect?to=/frame-doc%%3Fframe%%3Dredirected'>"
            "</iframe><iframe id=data width=300 height=80 src=\"data:text/html,<script>"
            "parent.postMessage('data frame', '*')</script>\"></iframe>"
            "<iframe id=linked width=300 height=80 src='https://%s/frame-doc?frame=linked&link=own'></iframe>"
            % (other, other, moved, other, other))))

    def frame_doc(self, query, body):
        """A document for a frame: reports its load, tells its parent, then moves on to `then` if given.
        All of it is one link: one that leaves the window (target=_top), or with ?link=own one that
        moves the frame itself on."""
        self.send(200, {"Content-Type": "text/html; charset=utf-8"}, (
            "<!doctype html><meta charset=utf-8><title>frame</title>"
            + ("<a id=own-link href='/frame-doc?frame=followed' " if query.get("link") == ["own"] else
               "<a id=top-link target=_top href='https://example.org/from-frame' ") +
            "style='position:fixed;inset:0;display:block'>leave</a><script>"
            "fetch('/__report', {method: 'POST', body: JSON.stringify({kind: 'frame', token: 'frame',"
            " href: location.href, data: null})}).finally(() => {"
            " parent.postMessage(location.href, '*');"
            " const then = new URLSearchParams(location.search).get('then');"
            " if (then) location.href = then; });</script>").encode())

    def drop_zone(self, query, body):
        """A page that accepts drops and reports every drag event that reaches it."""
        script = ("<script>for (const kind of ['dragenter', 'dragover', 'drop']) window.addEventListener(kind,"
                  " e => { e.preventDefault(); if (kind !== 'dragover' || !window.korvidDragOver) {"
                  " window.korvidDragOver = kind === 'dragover'; window.korvidReport('drag', {kind: kind,"
                  " types: Array.from(e.dataTransfer ? e.dataTransfer.types : []),"
                  " files: e.dataTransfer ? Array.from(e.dataTransfer.files).map(f => f.name) : []}); } });"
                  "</script>")
        self.send(*page("Korvid - drop zone", "<h1 id=heading>Drop files here</h1>"
                        "<div id=zone style='width:600px;height:400px;border:2px dashed #99a'></div>" + script))

    # ---- downloads and permissions ----

    def stage(self, query, body):
        """A service page holding the frames ?frame= names, in order (each an address, optionally with
        " sandbox=<flags>" after it), ids f0, f1, ...; links of its own from ?link= (ids l0, l1, ...);
        and a fetch it keeps in flight for ?fetch= seconds, whose outcome it reports ("fetched")."""
        frames = []
        for i, entry in enumerate(query.get("frame", [])):
            address, _, sandbox = entry.partition(" sandbox=")
            attribute = " sandbox='%s'" % html.escape(sandbox, quote=True) if sandbox else ""
            frames.append("<iframe id=f%d width=320 height=60 style='display:block' src='%s'%s></iframe>"
                          % (i, html.escape(address, quote=True), attribute))
        links = "".join("<a id=l%d style='display:block;height:30px' href='%s'>link %d</a>"
                        % (i, html.escape(address, quote=True), i) for i, address in enumerate(query.get("link", [])))
        fetch = ""
        if query.get("fetch"):
            fetch = ("<script>fetch('/slow?json=1&delay=%s').then(r => r.json()).then("
                     "j => korvidReport('fetched', 'ok'), e => korvidReport('fetched', String(e)));</script>"
                     % urllib.parse.quote(query["fetch"][0]))
        self.send(*page("Korvid - stage", "<h1 id=heading>Stage</h1>%s%s%s" % ("".join(frames), links, fetch)))

    def hostile_frame(self, query, body):
        """A frame document that does one thing to the window (?kind=) with an address (?to=), all of it
        one element to click where a click is needed:
          forge         keeps dispatching navigate events of its own making for `to`
          prevented     a link to `to` whose click the frame prevents
          top-button    a button sending the window to `to` (top.location)
          top-link      a link to `to` with target=_TOP
          top-form      a form sending the window to `to` (target=_top)
          open-top      a button opening `to` in the window (window.open(to, '_top'))
          prevent-then-top  a link to `to` that the frame prevents, then sends the window there itself
          top-timer     sends the window to `to` by itself, at once (no user action)
          self-timer    sends itself to `to` by itself, at once (no user action), or every ?every= ms
          self-link     a link to `to` (the frame itself); with ?every=, once clicked, it goes there again
                        by itself that many ms later
          shadow-link   a link to `to` inside a closed shadow root
          child-link    a link to `to` into a child frame of its own (named kid), and a prevented
                        target=_top link to the same address reporting itself
        The document reports its load ("frame")."""
        kind = query.get("kind", [""])[0]
        to = query.get("to", [""])[0]
        every = query.get("every", [""])[0]
        target = json.dumps(to)
        fill = "position:fixed;inset:0;display:block;width:100%;height:100%;margin:0;border:0;background:#ccd"
        escaped = html.escape(to, quote=True)
        content, script = "", ""
        if kind == "forge":
            # A real destination, from a navigation of its own it takes back, for events of its own making.
            script = ("let destination = null;"
                      " navigation.addEventListener('navigate', (e) => { if (!destination && e.isTrusted) {"
                      " destination = e.destination; e.preventDefault(); } });"
                      " location.href = %s;"
                      " const fake = () => {"
                      " const plain = new Event('navigate');"
                      " Object.defineProperty(plain, 'destination', {value: {url: %s, sameDocument: false}});"
                      " Object.defineProperty(plain, 'navigationType', {value: 'push'});"
                      " Object.defineProperty(plain, 'signal', {value: new AbortController().signal});"
                      " navigation.dispatchEvent(plain);"
                      " if (destination) try { navigation.dispatchEvent(new NavigateEvent('navigate', {"
                      " navigationType: 'push', destination, signal: new AbortController().signal})); }"
                      " catch (x) {} };"
                      " setInterval(fake, 1);" % (target, target))
        elif kind == "prevented":
            content = "<a id=go href='%s' style='%s' onclick='event.preventDefault()'>go</a>" % (escaped, fill)
        elif kind == "top-button":
            content = "<button id=go style='%s' onclick='top.location = %s'>go</button>" % (fill, html.escape(target))
        elif kind == "top-link":
            content = "<a id=go target=_TOP href='%s' style='%s'>go</a>" % (escaped, fill)
        elif kind == "top-form":
            content = ("<form target=_top method=get action='%s'><button id=go style='%s'>go</button></form>"
                       % (escaped, fill))
        elif kind == "open-top":
            content = ("<button id=go style='%s' onclick=\"window.open(%s, '_top')\">go</button>"
                       % (fill, html.escape(target)))
        elif kind == "prevent-then-top":
            content = ("<a id=go href='%s' style='%s' onclick='event.preventDefault(); top.location.href = this.href'>"
                       "go</a>" % (escaped, fill))
        elif kind == "top-timer":
            script = "top.location = %s;" % target
        elif kind == "self-timer":
            script = "location.href = %s;" % target
            if every:
                script = "setInterval(() => { location.href = %s; }, %d);" % (target, int(every))
        elif kind == "self-link":
            content = "<a id=go href='%s' style='%s'>go</a>" % (escaped, fill)
            if every:
                # Once clicked, the frame goes there again by itself, with no action of the user's.
                script = ("document.getElementById('go').addEventListener('click', () => "
                          "setTimeout(() => { location.href = %s; }, %d));" % (target, int(every)))
        elif kind == "shadow-link":
            script = ("const host = document.getElementById('host'); const root = host.attachShadow({mode: 'closed'});"
                      " root.innerHTML = \"<a href='%s' style='%s'>go</a>\";" % (html.escape(to), fill))
            content = "<div id=host style='%s'></div>" % fill
        elif kind == "child-link":
            content = ("<iframe name=kid style='width:10px;height:10px;border:0'></iframe>"
                       "<a id=go target=kid href='%s' style='%s' "
                       "onclick=\"document.getElementById('decoy').click()\">go</a>"
                       "<a id=decoy target=_top href='%s' onclick='event.preventDefault()'></a>"
                       % (escaped, fill, escaped))
        self.send(200, {"Content-Type": "text/html; charset=utf-8"}, (
            "<!doctype html><meta charset=utf-8><title>frame</title><body style='margin:0'>" + content +
            # What the frame does comes once its load is reported: a navigation would cut the report off.
            "<script>fetch('/__report', {method: 'POST', body: JSON.stringify({kind: 'frame', token: 'frame',"
            " href: location.href, data: null})}).finally(() => {" + script + "});</script>").encode())

    def downloads(self, query, body):
        """Every way the service's page starts a download: an attachment, one the server cuts off, one
        that takes its time, a link to a file the engine would show (for the context menu's save item),
        and a file the page's script makes itself (blob:, with makeFile())."""
        self.send(*page("Korvid - downloads", (
            "<h1 id=heading>Downloads</h1><div class=grid>"
            "<a id=attachment href='/attachment?name=report.txt'>report.txt</a>"
            "<a id=cut-off href='/cut-off?name=broken.bin'>broken.bin</a>"
            "<a id=slow href='/slow-download?name=slow.bin'>slow.bin</a>"
            "<a id=text-file href='/text-file?name=notes.txt'>notes.txt</a>"
            "</div><script>window.makeFile = () => { const a = document.createElement('a');"
            " a.href = URL.createObjectURL(new Blob(['made,by\\nthe,page\\n'], {type: 'text/csv'}));"
            " a.download = 'table.csv'; a.click(); };</script>")))

    def attachment(self, query, body):
        name = query.get("name", ["file.txt"])[0]
        self.send(200, {"Content-Type": "text/plain; charset=utf-8",
                        "Content-Disposition": "attachment; filename=\"%s\"" % name},
                  ("contents of %s\n" % name).encode())

    def cut_off(self, query, body):
        """Promises a megabyte, sends a tenth of it, and hangs up."""
        name = query.get("name", ["broken.bin"])[0]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", "attachment; filename=\"%s\"" % name)
        self.send_header("Content-Length", str(1 << 20))
        self.end_headers()
        self.wfile.write(b"x" * (1 << 17))
        self.wfile.flush()
        self.close_connection = True

    def slow_download(self, query, body):
        """A megabyte in small pieces, slowly: long enough for a person to cancel it. It stops by itself
        after a minute."""
        name = query.get("name", ["slow.bin"])[0]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", "attachment; filename=\"%s\"" % name)
        self.send_header("Content-Length", str(1 << 20))
        self.end_headers()
        try:
            for _ in range(600):
                self.wfile.write(b"s" * 1024)
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass  # the client went away: cancelled
        self.close_connection = True

    def text_file(self, query, body):
        """A text file the engine shows when a link leads to it."""
        name = query.get("name", ["notes.txt"])[0]
        self.send(200, {"Content-Type": "text/plain; charset=utf-8"}, ("the text of %s\n" % name).encode())

    def cross_frame(self, query, body):
        """A frame of another host whose address is an attachment."""
        other = DEVELOPMENT if self.host() == PRODUCTION else PRODUCTION
        self.send(*page("Korvid - cross frame", (
            "<h1 id=heading>A frame of another host</h1>"
            "<iframe id=frame width=300 height=80 src='https://%s/attachment?name=sneaky.txt'></iframe>" % other)))

    def permissions(self, query, body):
        """Buttons that ask for permissions, each reporting the answer, and a frame of another host that
        asks on its own."""
        other = DEVELOPMENT if self.host() == PRODUCTION else PRODUCTION
        frame = ("<iframe id=frame width=300 height=80 src='https://%s/asking-frame'></iframe>" % other
                 if query.get("frame") == ["1"] else "")
        self.send(*page("Korvid - permissions", (
            "<h1 id=heading>Permissions</h1><div class=grid>"
            "<button id=ask-notifications onclick=\"Notification.requestPermission().then("
            "p => window.korvidReport('permission', {name: 'notifications', answer: p}))\">notifications</button>"
            "<button id=ask-geolocation onclick=\"navigator.geolocation.getCurrentPosition("
            "() => window.korvidReport('permission', {name: 'geolocation', answer: 'granted'}),"
            " e => window.korvidReport('permission', {name: 'geolocation', answer: 'error ' + e.code}))\">"
            "geolocation</button></div>%s" % frame)))

    def asking_frame(self, query, body):
        """A frame that asks for notifications as soon as it loads, and reports the answer and what the
        Permissions API says."""
        self.send(200, {"Content-Type": "text/html; charset=utf-8"}, (
            "<!doctype html><meta charset=utf-8><title>asking frame</title><p>asking</p><script>"
            "Notification.requestPermission().then(async answer => {"
            " const state = (await navigator.permissions.query({name: 'notifications'})).state;"
            " fetch('/__report', {method: 'POST', body: JSON.stringify({kind: 'frame-permission',"
            " token: 'frame', href: location.href, data: {answer: answer, query: state,"
            " permission: Notification.permission}})}); });</script>").encode())

    def daily(self, query, body):
        """A page for the browser keys and uploads: a text field, a word that occurs five times (each
        occurrence in an element of its own, n1..n5), a link to another page, a folder input and a
        file input. Every key the page sees goes to window.keysSeen, every mouse button pressed to
        window.buttonsSeen, and window.clicks counts clicks; ?keep=KEY makes the page take that key for itself (preventDefault). Chosen
        files are reported with their names, relative paths, sizes and contents."""
        keep = query.get("keep", [""])[0]
        needles = "".join("<p>Haystack %d holds a <span id=n%d>needle</span> here.</p>" % (i, i) for i in range(1, 6))
        script = ("<script>window.keysSeen = []; window.buttonsSeen = []; window.clicks = 0;"
                  "addEventListener('mousedown', e => buttonsSeen.push(e.button));"
                  "addEventListener('click', () => clicks++);"
                  "addEventListener('keydown', e => { keysSeen.push(e.key);"
                  " if (e.key === %s) e.preventDefault(); });"
                  "for (const id of ['folder', 'files']) document.getElementById(id).addEventListener('change',"
                  " async e => window.korvidReport('files', {input: id, files: await Promise.all("
                  " Array.from(e.target.files).map(async f => ({name: f.name, path: f.webkitRelativePath,"
                  " size: f.size, text: await f.text()})))}));</script>" % json.dumps(keep))
        self.send(*page("Korvid - daily", (
            "<h1 id=heading>Daily use</h1><input id=field autocomplete=off> <a id=next href='/page?from=daily'>next</a>"
            "<p><input id=folder type=file webkitdirectory> <input id=files type=file multiple></p>%s%s"
            % (needles, script))))

    def server_error(self, query, body):
        """An error status with an empty body (?status=503 by default); ?chunked=1 sends the empty body
        chunked, so its length is not known from the headers; ?page=1 sends a page of the service's own."""
        status = int(query.get("status", ["503"])[0])
        if query.get("page") == ["1"]:
            return self.send(*page("Korvid - maintenance", "<h1 id=heading>Down for maintenance</h1>", status))
        if query.get("chunked") != ["1"]:
            return self.send(status, {})
        self.send_response(status)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(b"0\r\n\r\n")

    def flaky(self, query, body):
        """Fails the first ?fail=N requests (default 1) for its exact address as /server-error does (same
        ?status= and ?chunked=), then answers with a page, or with ?then= a redirect there."""
        with self.state.lock:
            count = self.state.flaky[self.path] = self.state.flaky.get(self.path, 0) + 1
        if count <= int(query.get("fail", ["1"])[0]):
            return self.server_error(query, body)
        if "then" in query:
            return self.redirect(query["then"][0])
        self.send(*page("Korvid - back", "<h1 id=heading>Back again</h1>"))

    def failing_frame(self, query, body):
        """Frames that cannot load: one at a port of the same host that nothing listens on, one at a port
        whose certificate no trusted authority signed."""
        self.send(*page("Korvid - failing frames", (
            "<h1 id=heading>Frames that fail</h1>"
            "<iframe id=closed width=400 height=100 src='https://%s:9444/frame'></iframe>"
            "<iframe id=untrusted width=400 height=100 src='https://%s:9443/frame'></iframe>"
            % (self.host(), self.host()))))

    def not_found(self, query, body):
        self.send(*page("Not found", "<h1 id=heading>Not found</h1>", 404))

    # ---- a web application for the long-day bench (bench/soak.py) ----

    def send_cacheable(self, content_type, body):
        """An asset as a web application serves its scripts, styles and images: kept by the browser."""
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "public, max-age=86400")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def soak(self, query, body):
        """Page ?step= of ?of= of a small application: a gallery of images, a table, a form, a stylesheet
        and a script. The script makes ?updates= in-page updates (data fetched, the table rebuilt, the
        images and form changed, the address replaced), then moves to the next page by a link, the form or
        script, in turn; the first page waits ?hold= seconds first and the last one stays."""
        number = lambda name, default: int(query.get(name, [str(default)])[0])
        step, of, updates, hold = number("step", 1), number("of", 1000), number("updates", 2), number("hold", 0)
        following = "/soak?step=%d&of=%d&updates=%d" % (step + 1, of, updates)
        images = "".join("<img src='/soak/image?i=%d' width=64 height=64 alt='picture %d'>" % ((step + i) % 24, i)
                         for i in range(6))
        rows = "".join("<tr><td>%d</td><td>item %d of page %d</td><td>%s</td><td><input type=checkbox%s></td></tr>"
                       % (i, i, step, "open" if (i + step) % 3 else "done", " checked" if i % 2 else "")
                       for i in range(30))
        text = (
            "<!doctype html><html><head><meta charset=utf-8><title>Korvid - workspace %d</title>"
            "<link rel=stylesheet href='/soak/app.css'><script src='/soak/app.js' defer></script></head>"
            "<body data-step=%d data-of=%d data-updates=%d data-hold=%d><header><a id=next href='%s'>Next</a> "
            "<a href='/home'>Home</a></header><main><h1>Workspace %d</h1><section id=gallery>%s</section>"
            "<table id=items><tbody>%s</tbody></table>"
            "<form id=edit action='/soak' method=get><input type=hidden name=step value=%d>"
            "<input type=hidden name=of value=%d><input type=hidden name=updates value=%d>"
            "<label>Title <input name=title value='page %d'></label><label>Kind <select name=kind>"
            "<option>task<option>note<option>event</select></label><textarea name=notes>notes of page %d"
            "</textarea><button id=save>Save</button></form></main></body></html>"
            % (step, step, of, updates, hold, html.escape(following, quote=True), step, images, rows, step + 1, of,
               updates, step, step))
        self.send(200, {"Content-Type": "text/html; charset=utf-8"}, text.encode())

    def soak_data(self, query, body):
        step, update = int(query.get("step", ["1"])[0]), int(query.get("u", ["0"])[0])
        self.send(200, {"Content-Type": "application/json"}, json.dumps({
            "title": "page %d, update %d" % (step, update),
            "images": [(step * 7 + update * 5 + i) % 24 for i in range(6)],
            "rows": [[i, "item %d, update %d of page %d" % (i, update, step), ["open", "done"][(i + update) % 2]]
                     for i in range(30)]}).encode())

    def soak_image(self, query, body):
        """One of 24 small pictures (64 by 64, PNG), a colour of its own each."""
        import struct
        import zlib
        index = int(query.get("i", ["0"])[0]) % 24
        colour = bytes(((index * 37) % 256, (index * 91) % 256, (index * 53 + 80) % 256))
        raw = b"".join(b"\0" + colour * 64 for _ in range(64))
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        self.send_cacheable("image/png", png)

    def soak_style(self, query, body):
        self.send_cacheable("text/css", (
            "body{font:14px sans-serif;margin:0}header{background:#235;padding:8px}header a{color:#fff;"
            "margin-right:12px}main{padding:8px}#gallery img{margin:2px;border-radius:4px}"
            "table{border-collapse:collapse}td{border:1px solid #ccd;padding:2px 6px}"
            "form{display:grid;gap:6px;max-width:400px;margin-top:8px}").encode())

    def soak_script(self, query, body):
        self.send_cacheable("text/javascript", r"""
(async function () {
  const data = document.body.dataset;
  const step = +data.step, of = +data.of, updates = +data.updates, hold = +data.hold;
  const report = (what) => fetch('/__report', {method: 'POST', body: JSON.stringify(
    {kind: 'soak', token: 'soak', href: location.href, data: what})});
  await new Promise(done => addEventListener('load', done));
  if (step === 1 || step % 100 === 0 || step === of) await report({step: step, of: of});
  if (step >= of) return;  // the last page stays
  if (hold) await new Promise(done => setTimeout(done, hold * 1000));
  for (let u = 0; u < updates; u++) {
    const fresh = await (await fetch('/soak/data?step=' + step + '&u=' + u)).json();
    document.querySelector('#items tbody').replaceChildren(...fresh.rows.map(row => {
      const line = document.createElement('tr');
      for (const value of row) { const cell = document.createElement('td'); cell.textContent = value; line.append(cell); }
      return line;
    }));
    document.querySelectorAll('#gallery img').forEach((image, i) => { image.src = '/soak/image?i=' + fresh.images[i]; });
    document.querySelector('[name=title]').value = fresh.title;
    history.replaceState({step: step, update: u}, '', '/soak?step=' + step + '&of=' + of + '&updates=' + updates + '&u=' + u);
    await new Promise(done => requestAnimationFrame(() => setTimeout(done, 0)));
  }
  const next = document.getElementById('next');
  if (step % 3 === 0) next.click();
  else if (step % 3 === 1) document.getElementById('edit').requestSubmit();
  else location.assign(next.href);
})();
""".encode())


class TLSServer(http.server.ThreadingHTTPServer):
    """Completes each TLS handshake on the request's own thread, so a stalled client blocks no other."""

    daemon_threads = True

    def __init__(self, address, context):
        super().__init__(address, Handler)
        self.context = context

    def finish_request(self, request, client_address):
        port = self.server_address[1]
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as failure:
            # A client that refuses the certificate ends here: it never sends a request.
            Handler.state.log({"kind": "handshake", "port": port, "ok": False, "reason": str(failure)})
            return
        Handler.state.log({"kind": "handshake", "port": port, "ok": True})
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # aborted connections and failed handshakes are the client's business


class InsecureHandler(Handler):
    scheme = "http"


class InsecureServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address):
        super().__init__(address, InsecureHandler)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--address", default="127.0.0.1", help="the address every port listens on")
    parser.add_argument("--ports", default="443,8443")
    parser.add_argument("--untrusted-cert", help="a certificate no trusted authority signed, served on --untrusted-ports")
    parser.add_argument("--untrusted-key")
    parser.add_argument("--untrusted-ports", default="9443")
    parser.add_argument("--insecure-ports", default="80", help="plain HTTP, where nothing of the client's should arrive")
    parser.add_argument("--ready", help="file created once every port listens")
    args = parser.parse_args()

    Handler.state = State(args.log)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    servers = []
    for port in args.ports.split(","):
        servers.append(TLSServer((args.address, int(port)), context))
    if args.untrusted_cert:
        untrusted = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        untrusted.load_cert_chain(args.untrusted_cert, args.untrusted_key)
        for port in args.untrusted_ports.split(","):
            servers.append(TLSServer((args.address, int(port)), untrusted))
    for port in filter(None, args.insecure_ports.split(",")):
        servers.append(InsecureServer((args.address, int(port))))
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    if args.ready:
        open(args.ready, "w").close()
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
