// The engine loaded on demand: the calls into WebKit, JavaScriptCore and libsoup go through the stubs
// cmake/delay-load.cmake makes, and WebKit's library brings the other two.
#include "base/delay_load.h"
#include "shell/gtk/gtk_engine.h"
#include "shell/gtk/gtk_texts.h"

#include <cstddef>
#include <string>

extern korvid::DelayLoad korvid_engine_library;

namespace {
// The client's status for a start that failed.
constexpr int start_failed_status = 101;
} // namespace

extern "C" [[gnu::visibility("hidden")]] void* korvid_engine_first_call(std::size_t index) noexcept {
    return korvid_engine_library.first_call(index, korvid::shell::gtk::texts::create_webview_failed.data(),
                                            start_failed_status);
}

namespace korvid::shell::gtk {

std::optional<Error> load_engine() {
    if (auto failure = korvid_engine_library.load()) {
        return Error{std::string(texts::create_webview_failed) + failure->message};
    }
    return std::nullopt;
}

} // namespace korvid::shell::gtk
