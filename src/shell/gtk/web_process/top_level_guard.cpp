// The client's module in WebKit's web processes: stops a top-level load to an address the window does
// not stay on before its request leaves the process (see top_level_guard.h). Frames and subresources
// are not touched.
#include "shell/gtk/top_level_guard.h"

#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace {

using namespace korvid;

// The service host, given by the client when the process starts; the module never outlives it.
std::string g_host;

bool is_top_level_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirect) {
    // The page's address becomes the window's provisional address when a top-level load starts, before
    // the first request. A redirect inside the same process is asked before the page's address moves
    // on, so there it is the address being redirected from that matches. A frame's or a subresource's
    // request matches only when it asks for the window's own address; if that leads elsewhere it is
    // stopped too (the frame shows nothing, and the web view hears of it only for the window).
    const char* page_uri = webkit_web_page_get_uri(page);
    const char* uri =
        redirect != nullptr ? webkit_uri_response_get_uri(redirect) : webkit_uri_request_get_uri(request);
    return page_uri != nullptr && uri != nullptr && std::string_view(page_uri) == uri;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirect,
                         gpointer) {
    if (!is_top_level_request(page, request, redirect)) {
        return FALSE;
    }
    const char* uri = webkit_uri_request_get_uri(request);
    if (shell::gtk::guard::window_stays_on(uri, g_host)) {
        return FALSE;
    }
    std::string stopped(shell::gtk::guard::stopped_prefix);
    stopped += uri != nullptr ? uri : "";
    webkit_uri_request_set_uri(request, stopped.c_str());
    return FALSE;
}

WebKitWebProcessExtension* g_extension = nullptr;
// A script world of the module's own: the page's scripts can neither see nor change what runs in it.
WebKitScriptWorld* g_world = nullptr;

// Runs in each frame's document (never the window's), in the module's world, before the link's own
// default action starts the navigation: the report reaches the web view first.
constexpr const char* frame_link_listener = R"js(
addEventListener('click', (event) => {
  for (const node of event.composedPath()) {
    if ((node.localName === 'a' || node.localName === 'area') && node.href) {
      korvidFrameLink(node.href);
      return;
    }
  }
}, true);
)js";

void report_frame_link(const char* href, gpointer page_id) {
    WebKitWebPage* page = webkit_web_process_extension_get_page(g_extension, GPOINTER_TO_SIZE(page_id));
    if (page == nullptr || href == nullptr) {
        return;
    }
    const std::string name(shell::gtk::guard::frame_link_message);
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(name.c_str(), g_variant_new_string(href)), nullptr, nullptr, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (webkit_frame_is_main_frame(frame)) {
        return;
    }
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* report = jsc_value_new_function(context, "korvidFrameLink", G_CALLBACK(report_frame_link),
                                              GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
                                              G_TYPE_NONE, 1, G_TYPE_STRING);
    jsc_context_set_value(context, "korvidFrameLink", report);
    g_object_unref(report);
    if (JSCValue* result = jsc_context_evaluate(context, frame_link_listener, -1)) {
        g_object_unref(result);
    }
    g_object_unref(context);
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    const std::string name(shell::gtk::guard::ready_message);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(name.c_str(), nullptr), nullptr,
                                         nullptr, nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* extension,
                                                       const GVariant* data) {
    // Without a host there is nothing to guard against: no ready message, so the web view keeps
    // settling every navigation itself.
    if (data == nullptr || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) {
        return;
    }
    g_host = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
    if (g_host.empty()) {
        return;
    }
    g_extension = extension;
    g_world = webkit_script_world_new_with_name("korvid-top-level-guard");
    g_signal_connect(g_world, "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
