// Loads addresses on the local content origin in a web view that carries the shell's page scripts,
// script bridge and local content scheme, exactly as the client's window does, but without the
// navigation hook, which keeps the client itself from ever going there. For each address it prints one
// JSON line: the address, the served document's MIME type, its response headers and bytes, and the
// value of a script run in the document.
//
//     local-content-probe SCRIPT ADDRESS...
//
// SCRIPT is a JavaScript expression; its value is awaited when it is a promise.
#include "config/config.h"
#include "shell/gtk/gtk_bridge.h"
#include "shell/gtk/gtk_local_content.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The state that the callbacks hand on, each getting a pointer to the one instance on main's
// stack. That instance outlives them because main stays in the loop until the last address is
// done. There is one line and one position, so addresses are loaded one after another.
struct Probe {
    WebKitWebView* view = nullptr;
    GMainLoop* loop = nullptr;
    std::string script;
    std::vector<std::string> addresses;
    std::size_t next = 0;
    // The process's exit status: a failed load sets it to 1 and nothing sets it back. A script
    // error appears only in the output.
    int status = 0;
    // What the current address gave so far.
    GString* line = nullptr;
};

// Declared early because finish_address and load_next call each other.
void load_next(Probe& probe);

std::string json_string(const char* text, std::size_t length) {
    std::string out = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // pass for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Takes the last members, with their leading comma, closes the object and starts the next address.
// The line is freed here, so callers must not touch it afterwards.
void finish_address(Probe& probe, const std::string& script_part) {
    g_string_append(probe.line, script_part.c_str());
    g_string_append(probe.line, "}\n");
    std::fputs(probe.line->str, stdout);
    std::fflush(stdout);
    g_string_free(probe.line, TRUE);
    probe.line = nullptr;
    load_next(probe);
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto& probe = *static_cast<Probe*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // No value means that the script threw or its promise was rejected; the message then takes the
    // place of the result.
    if (value == nullptr) {
        const std::string message = error->message;
        g_error_free(error);
        finish_address(probe, ",\"script_error\":" + json_string(message.c_str(), message.size()));
        return;
    }
    char* json = jsc_value_to_json(value, 0);
    // The value is JSON already, so it goes in unquoted; a value without a JSON form is written as
    // null.
    std::string part = std::string(",\"script\":") + (json != nullptr ? json : "null");
    g_free(json);
    g_object_unref(value);
    finish_address(probe, part);
}

void on_data(GObject* source, GAsyncResult* result, gpointer data) {
    auto& probe = *static_cast<Probe*>(data);
    gsize length = 0;
    guchar* bytes =
        webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, nullptr);
    g_string_append_printf(
        probe.line, ",\"bytes\":%s",
        bytes != nullptr ? json_string(reinterpret_cast<const char*>(bytes), length).c_str() : "null");
    g_free(bytes);
    // WebKit runs this text as the body of an async function, hence the return and await:
    // document.title becomes "return await (document.title);".
    const std::string body = "return await (" + probe.script + ");";
    webkit_web_view_call_async_javascript_function(probe.view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_script_done, &probe);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& probe = *static_cast<Probe*>(data);
    // Earlier load events come before the whole document is there. A null line means that no
    // address is being reported.
    if (event != WEBKIT_LOAD_FINISHED || probe.line == nullptr) {
        return;
    }
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    const char* mime = webkit_uri_response_get_mime_type(response);
    g_string_append_printf(probe.line, ",\"status\":%u,\"mime\":%s,\"headers\":[",
                           webkit_uri_response_get_status_code(response),
                           mime != nullptr ? json_string(mime, std::strlen(mime)).c_str() : "null");
    // A response without HTTP headers leaves the array empty. Entries are "name: value" strings,
    // so a repeated name keeps each of its values.
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        bool first = true;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            const std::string header = std::string(name) + ": " + value;
            g_string_append_printf(probe.line, "%s%s", first ? "" : ",",
                                   json_string(header.c_str(), header.size()).c_str());
            first = false;
        }
    }
    g_string_append(probe.line, "]");
    webkit_web_resource_get_data(resource, nullptr, on_data, &probe);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) {
    auto& probe = *static_cast<Probe*>(data);
    probe.status = 1;
    const std::string message = error->message;
    finish_address(probe, ",\"load_error\":" + json_string(message.c_str(), message.size()));
    // TRUE marks the failure as handled, which keeps WebKit from loading its own error page.
    return TRUE;
}

void load_next(Probe& probe) {
    if (probe.next == probe.addresses.size()) {
        g_main_loop_quit(probe.loop);
        return;
    }
    const std::string& address = probe.addresses[probe.next++];
    // The object stays open: each later step appends members that begin with a comma.
    probe.line = g_string_new("{\"address\":");
    g_string_append(probe.line, json_string(address.c_str(), address.size()).c_str());
    webkit_web_view_load_uri(probe.view, address.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Requires a script and at least one address.
    if (argc < 3) {
        std::fputs("usage: local-content-probe SCRIPT ADDRESS...\n", stderr);
        return 2;
    }
    gtk_init();
    const auto config = korvid::config::make_config(korvid::config::prepare_assets());
    Probe probe;
    probe.loop = g_main_loop_new(nullptr, FALSE);
    probe.script = argv[1];
    probe.addresses.assign(argv + 2, argv + argc);

    GtkWidget* window = gtk_window_new();
    probe.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    korvid::shell::gtk::attach_bridge(probe.view, config.app.grants, true,
                                      config.app.security.global_api_object);
    // The scheme has to be in place before the first load asks for it.
    korvid::shell::gtk::serve_local_content(webkit_web_view_get_context(probe.view), config.assets);
    g_signal_connect(probe.view, "load-changed", G_CALLBACK(on_load_changed), &probe);
    g_signal_connect(probe.view, "load-failed", G_CALLBACK(on_load_failed), &probe);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(probe.view));
    gtk_window_present(GTK_WINDOW(window));

    // Comes after the handlers are connected, so no event is missed. The argument check ensures an
    // address here; with none, load_next would quit a loop that is not yet running.
    load_next(probe);
    g_main_loop_run(probe.loop);
    return probe.status;
}
