/*
 * Hands a std::function through WebKit's asynchronous C callback as a heap pointer, and calls it
 * with the script's result unless the call was cancelled.
 */
#include "shell/gtk/gtk_script.h"

#include <memory>

namespace korvid::shell::gtk {

void evaluate_in_world(WebKitWebView* view, const char* script, const char* world, GCancellable* cancellable,
                       std::function<void(g_ptr<JSCValue>)> done) {
    using Done = std::function<void(g_ptr<JSCValue>)>;
    // The length -1 makes WebKit read `script` up to its terminating null.
    webkit_web_view_evaluate_javascript(
        view, script, -1, world, nullptr, cancellable,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Owns the function allocated below from here on, so the early return on cancellation
            // frees it too.
            auto callback = std::unique_ptr<Done>(static_cast<Done*>(data));
            GError* raw_error = nullptr;
            auto value = g_ptr<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
            auto error = g_ptr<GError>::adopt(raw_error);
            if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                return;
            }
            (*callback)(std::move(value));
        },
        new Done(std::move(done)));
}

} // namespace korvid::shell::gtk
