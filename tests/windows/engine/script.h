// What the test engine plays, read from the file named by KORVID_TEST_ENGINE_SCRIPT (UTF-8, one
// directive per line, '#' starts a comment line):
//
//   probe fail <hresult>            the availability probe fails (default: it succeeds)
//   environment fail <hresult>      environment creation completes with that error code
//   environment return <hresult>    CreateCoreWebView2EnvironmentWithOptions itself returns it
//   controller fail <hresult>       controller creation completes with that error code
//   controller return <hresult>     CreateCoreWebView2Controller itself returns it
//   navigate <uri> [redirect] [user]     a top-level navigation started by the page
//   new-window [<uri>] [user]            a new-window request; without a uri, an empty one
//   message-json <json...>               the page posts a message (rest of the line, as JSON)
//   message-string <text...>             the page posts a string (rest of the line)
//   message-string-from <uri> <text...>  the same, from a page at <uri> (e.g. a frame or the local
//                                        content) instead of the window's current document
//   resource <uri> [<context number>]    the page requests a resource (default context: document)
//   theme light|dark                     the user switches Windows' app theme
//   keep-open                            do not close the window after the last step
//
// Unless told otherwise the engine closes the main window (WM_CLOSE) after the last step.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace engine {

struct Step {
    enum class Kind { navigate, new_window, message_json, message_string, resource, theme };
    explicit Step(Kind k, std::wstring t = {}) : kind(k), text(std::move(t)) {}
    Kind kind;
    std::wstring text; // uri or message
    bool redirect = false;
    bool user = false;
    int context = 1;
    bool from_shell = false; // Navigate called by the shell, not a scripted step
    std::wstring source;     // message-string-from: the sending page's address
};

struct Failure {
    HRESULT code;
    bool returned; // from the call itself, instead of through the completion handler
};

struct Script {
    std::optional<HRESULT> probe_failure;
    std::optional<Failure> environment_failure;
    std::optional<Failure> controller_failure;
    std::vector<Step> steps;
    bool keep_open = false;
    std::vector<std::string> errors; // lines that could not be read, logged so a bad script shows
};

[[nodiscard]] Script parse_script(const std::string& text);
[[nodiscard]] Script load_script(); // from KORVID_TEST_ENGINE_SCRIPT; an empty script when unset

} // namespace engine
