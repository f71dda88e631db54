// What the test engine plays, read from the file named by KORVID_TEST_ENGINE_SCRIPT (UTF-8, one
// directive per line, '#' starts a comment line):
//
//   probe fail <hresult>            the availability probe fails (default: it succeeds)
//   environment fail <hresult> [from <n>]    environment creation completes with that error code
//   environment return <hresult> [from <n>]  CreateCoreWebView2EnvironmentWithOptions itself returns it
//   controller fail <hresult> [from <n>]     controller creation completes with that error code
//   controller return <hresult> [from <n>]   CreateCoreWebView2Controller itself returns it
//                                        ("from <n>": only the n-th creation and later ones fail;
//                                        the first is number 1, and without it every one fails)
//   navigate <uri> [redirect] [user] [long|out-of-memory]
//                                        a top-level navigation started by the page
//   new-window [<uri>] [user] [long|out-of-memory]
//                                        a new-window request; without a uri, an empty one
//                                        ("long": the address as the shell reads it has long_padding
//                                        'a's appended; "out-of-memory": the same, and when the shell
//                                        reads it the engine leaves the process too little address
//                                        space for another copy of it, until the handlers return)
//   process-failed <kind>                one of the engine's processes failed; <kind> is one of
//                                        browser-exited, render-exited, render-unresponsive,
//                                        frame-render-exited, utility-exited, sandbox-helper-exited,
//                                        gpu-exited, ppapi-plugin-exited, ppapi-broker-exited,
//                                        unknown-exited. After browser-exited every object of the
//                                        engine is gone and the script waits for the shell's next
//                                        Navigate (from a web view it built again).
//   message-json <json...>               the page posts a message (rest of the line, as JSON)
//   message-string <text...>             the page posts a string (rest of the line)
//   message-string-from <uri> <text...>  the same, from a page at <uri> (e.g. a frame or the local
//                                        content) instead of the window's current document
//   resource <uri> [<context number>]    the page requests a resource (default context: document)
//   theme light|dark                     the user switches Windows' app theme
//   keep-open                            do not close the window after the last step
//   leave-dialogs                        record the dialogs the shell shows but leave them to the test's
//                                        person (without it each is answered with OK)
//
// Unless told otherwise the engine closes the main window (WM_CLOSE) after the last step.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The 'a's a "long" address carries: 8 Mi UTF-16 units, 16 MiB as the engine hands it out; long, but
// within what a URL parser takes.
inline constexpr std::size_t long_padding = std::size_t{8} << 20;

struct Step {
    enum class Kind { navigate, new_window, message_json, message_string, resource, theme, process_failed };
    enum class Address { plain, long_, out_of_memory };
    explicit Step(Kind k, std::wstring t = {}) : kind(k), text(std::move(t)) {}
    Kind kind;
    std::wstring text; // uri or message
    bool redirect = false;
    bool user = false;
    int context = 1;
    bool from_shell = false; // Navigate called by the shell, not a scripted step
    bool reload = false;     // Reload called by the shell
    std::wstring source;     // message-string-from: the sending page's address
    Address address = Address::plain;
    std::int32_t process_kind = 0; // process-failed
};

struct Failure {
    HRESULT code;
    bool returned; // from the call itself, instead of through the completion handler
    int from = 1;  // the first creation (counted from 1) that fails
};

struct Script {
    std::optional<HRESULT> probe_failure;
    std::optional<Failure> environment_failure;
    std::optional<Failure> controller_failure;
    std::vector<Step> steps;
    bool keep_open = false;
    bool leave_dialogs = false;
    std::vector<std::string> errors; // lines that could not be read, logged so a bad script shows
};

[[nodiscard]] Script parse_script(const std::string& text);
[[nodiscard]] Script load_script(); // from KORVID_TEST_ENGINE_SCRIPT; an empty script when unset

} // namespace engine
