// The headless backend: the parts of shell.h marked "backend", without window or engine.
//
// Builder::run, in the shell's order:
//   assembly     fails with KORVID_HEADLESS_FAIL_ASSEMBLY's text when that is set; records the plugin
//   start-up     the shell's start-up pass (run_start_up_pass): "startup-pass windows=<n>", the
//                number of records whose `create` flag is set and that it built
//   setup hook   called once; its error ends the run ("setup error ..." and a setup-phase RunFailure)
//   running      records the fields of the configuration's first window record that the start-up
//                hook must leave as compiled ("record.<field> <value>": start URL, user agent,
//                developer tools, `create`), then plays KORVID_HEADLESS_SCRIPT through the attached
//                hooks, as the engine would report them
//   end          the window is closed: "close" is recorded and the process exits with status 0
// App::build fails with KORVID_HEADLESS_FAIL_BUILD's text when that is set; otherwise it records both
// descriptions ("window.<field> ...", "webview.<field> ...") and loads the start URL through the
// navigation hook ("load <address> <verdict>").
#include "shell/engine_events.h"
#include "shell/shell.h"
#include "shell/testing/backend.h"
#include "shell/testing/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace korvid::shell {
namespace {

using korvid::testing::record_event;

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::string flag(bool value) {
    return value ? "true" : "false";
}
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}
std::string optional_number(const std::optional<double>& value) {
    return value ? number(*value) : "null";
}
std::string optional_text(const std::optional<std::string>& value) {
    return value ? *value : "null";
}

std::string address(const config::WebviewUrl& url) {
    if (const auto* external = std::get_if<config::ExternalUrl>(&url)) {
        return external->url.href();
    }
    return "app:" + std::get<config::AppPath>(url).path;
}

void record_window(const WindowDescription& w) {
    record_event("window.label " + w.label);
    record_event("window.title " + w.title);
    record_event("window.width " + number(w.width));
    record_event("window.height " + number(w.height));
    record_event("window.min_width " + optional_number(w.min_width));
    record_event("window.min_height " + optional_number(w.min_height));
    record_event("window.max_width " + optional_number(w.max_width));
    record_event("window.max_height " + optional_number(w.max_height));
    record_event("window.position " +
                 (w.position ? number(w.position->x) + "," + number(w.position->y) : std::string("null")));
    record_event("window.center " + flag(w.center));
    record_event("window.resizable " + flag(w.resizable));
    record_event("window.maximizable " + flag(w.maximizable));
    record_event("window.minimizable " + flag(w.minimizable));
    record_event("window.closable " + flag(w.closable));
    record_event("window.fullscreen " + flag(w.fullscreen));
    record_event("window.focus " + flag(w.focus));
    record_event("window.focusable " + flag(w.focusable));
    record_event("window.maximized " + flag(w.maximized));
    record_event("window.visible " + flag(w.visible));
    record_event("window.decorations " + flag(w.decorations));
    record_event("window.always_on_top " + flag(w.always_on_top));
    record_event("window.content_protected " + flag(w.content_protected));
    record_event("window.skip_taskbar " + flag(w.skip_taskbar));
    record_event("window.no_redirection_bitmap " + flag(w.no_redirection_bitmap));
}

void record_webview(const WebviewDescription& v) {
    record_event("webview.label " + v.label);
    record_event("webview.url " + address(v.url));
    record_event("webview.user_agent " + optional_text(v.user_agent));
    record_event("webview.additional_browser_args " + optional_text(v.additional_browser_args));
    record_event("webview.proxy_url " + (v.proxy_url ? v.proxy_url->href() : std::string("null")));
    record_event("webview.data_directory " + optional_text(v.data_directory));
    record_event("webview.drag_drop_enabled " + flag(v.drag_drop_enabled));
    record_event("webview.incognito " + flag(v.incognito));
    record_event("webview.zoom_hotkeys_enabled " + flag(v.zoom_hotkeys_enabled));
    record_event("webview.browser_extensions_enabled " + flag(v.browser_extensions_enabled));
    record_event("webview.javascript_disabled " + flag(v.javascript_disabled));
    record_event("webview.general_autofill_enabled " + flag(v.general_autofill_enabled));
    record_event(std::string("webview.scroll_bar_style ") +
                 (v.scroll_bar_style == config::ScrollBarStyle::default_style ? "default" : "fluentOverlay"));
    record_event(std::string("webview.on_navigation ") + (v.on_navigation ? "attached" : "none"));
    record_event(std::string("webview.on_new_window ") + (v.on_new_window ? "attached" : "none"));
}

// The record's own start URL, user agent, developer-tools setting and `create` flag: what the start-up
// hook must leave as compiled whatever mode it runs in.
void record_unchanged_fields(const config::WindowRecord& r) {
    record_event("record.url " + address(r.url));
    record_event("record.user_agent " + optional_text(r.user_agent));
    record_event("record.devtools " + (r.devtools ? flag(*r.devtools) : std::string("null")));
    record_event("record.create " + flag(r.create));
}

const char* verdict_text(policy::Verdict verdict) {
    switch (verdict) {
    case policy::Verdict::show:
        return "show";
    case policy::Verdict::hand_off:
        return "hand_off";
    case policy::Verdict::refuse:
        return "refuse";
    case policy::Verdict::ask:
        return "ask";
    }
    return "?";
}

const char* answer_text(PopupAnswer answer) {
    switch (answer) {
    case PopupAnswer::allow:
        return "allow";
    case PopupAnswer::deny:
        return "deny";
    }
    return "?";
}

// A navigation of the window's own, as an engine that reports only those (WebView2) asks about it: an
// address the shell cannot parse never reaches the hook, and the window does not go there (as in the
// real backends).
void navigate(const WebviewDescription& webview, const std::string& input) {
    auto verdict = decide_navigation(webview.on_navigation, input, NavigationContext{});
    auto url = url::Url::parse(input);
    record_event((url ? "navigate " + url->href() : "navigate-unparsed " + input) + " " +
                 verdict_text(verdict));
}

// A new-window request: an address the shell cannot parse is denied without asking the hook.
void popup(const WebviewDescription& webview, const std::string& input) {
    auto answer = decide_new_window(webview.on_new_window, input, WindowFeatures{});
    auto url = url::Url::parse(input.empty() ? std::string("about:blank") : input);
    record_event((url ? "popup " + url->href() : "popup-unparsed " + input) + " " + answer_text(answer));
}

void play_script(const Backend& backend) {
    auto path = environment("KORVID_HEADLESS_SCRIPT");
    if (!path || backend.built.empty()) {
        return;
    }
    const WebviewDescription& webview = backend.built.front().webview;
    std::ifstream script(*path);
    std::string line;
    while (std::getline(script, line)) {
        auto space = line.find(' ');
        std::string verb = line.substr(0, space);
        std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (verb == "navigate") {
            navigate(webview, argument);
        } else if (verb == "popup") {
            popup(webview, argument);
        } else if (!verb.empty()) {
            record_event("script-unknown " + line);
        }
    }
}

// The kernel's copy of argv: the program path first, every argument byte for byte.
std::vector<std::string> process_arguments() {
    std::vector<std::string> arguments;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\0', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        arguments.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace

std::vector<std::string> App::args() const {
    return m_backend->arguments;
}

std::optional<Error> App::build(WindowDescription window, WebviewDescription webview) {
    if (m_backend->build_failure) {
        record_event("build error " + m_backend->build_failure->message);
        return m_backend->build_failure;
    }
    record_window(window);
    record_webview(webview);
    m_backend->built.push_back(Backend::Built{std::move(window), std::move(webview)});
    const WebviewDescription& built = m_backend->built.back().webview;
    if (const auto* external = std::get_if<config::ExternalUrl>(&built.url)) {
        auto verdict = decide_navigation(built.on_navigation, external->url.href(),
                                         NavigationContext{.kind = policy::Kind::client});
        record_event("load " + external->url.href() + " " + verdict_text(verdict));
    } else {
        record_event("load " + address(built.url) + " local");
    }
    return std::nullopt;
}

RunFailure Builder::run(config::Config config, std::optional<Icon> icon) && {
    if (auto failure = environment("KORVID_HEADLESS_FAIL_ASSEMBLY")) {
        record_event("assembly error " + *failure);
        return RunFailure{RunFailure::Phase::assembly, Error{*failure}};
    }
    record_event(m_opener ? std::string("assembly opener link_click_interception=") +
                                (m_opener->options().link_click_interception ? "true" : "false")
                          : std::string("assembly no-opener"));
    record_event(std::string("assembly icon ") + (icon ? "present" : "none"));

    Backend backend;
    backend.arguments = process_arguments();
    if (auto failure = environment("KORVID_HEADLESS_FAIL_BUILD")) {
        backend.build_failure = Error{*failure};
    }
    // Without a registered opener the hooks would have nothing to hand off to; the real shells refuse
    // that too.
    if (!m_opener) {
        return RunFailure{RunFailure::Phase::assembly, Error{"no URL opener registered"}};
    }
    App app(std::move(config), *m_opener, backend);

    bool passed = false;
    if (auto error = start_up(app, m_setup, [&passed](std::size_t built) {
            record_event("startup-pass windows=" + std::to_string(built));
            record_event("setup");
            passed = true;
        })) {
        if (passed) {
            record_event("setup error " + error->message);
        }
        return RunFailure{RunFailure::Phase::setup, *error};
    }
    record_event("setup ok");
    record_unchanged_fields(app.config().app.windows.at(0));

    play_script(backend);
    record_event("close");
    std::exit(0);
}

void write_stderr(std::string_view text) noexcept {
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

} // namespace korvid::shell
