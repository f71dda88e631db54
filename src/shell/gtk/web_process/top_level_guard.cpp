// The client's module in WebKit's web processes (top_level_guard.h): announces each navigation a
// document starts and each link clicked inside a frame before the engine asks the web view about it, and
// stops a top-level request to an address the window does not stay on before it leaves the process.
// Frames and subresources are never touched.
#include "shell/gtk/top_level_guard.h"

#include "base/g_ptr.h"

#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace {

using namespace korvid;
namespace guard = shell::gtk::guard;

// The service host, given by the client when the process starts; the module never outlives it.
std::string g_host;
WebKitWebProcessExtension* g_extension = nullptr;
// A script world of the module's own: the page's scripts can neither see nor change what runs in it.
WebKitScriptWorld* g_world = nullptr;
// Numbers the announced navigations of this process, so a withdrawal names exactly one.
guint64 g_sequence = 0;

void send(WebKitWebPage* page, std::string_view name, GVariant* parameters) {
    const std::string message_name(name);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(message_name.c_str(), parameters),
                                         nullptr, nullptr, nullptr);
}

// A top-level request is the window's own document: the engine marks a top-level document request as
// such (Sec-Fetch-Dest: document, on redirects too, whatever the page did to its address); a load that
// never reaches the network (about:, data:, blob:) carries no such header, and is the window's when it
// is for the page's own provisional address, which a page's history calls cannot set to such an address.
bool is_top_level_request(WebKitWebPage* page, WebKitURIRequest* request) {
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        if (const char* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest")) {
            return std::string_view(destination) == "document";
        }
    }
    const char* page_uri = webkit_web_page_get_uri(page);
    const char* uri = webkit_uri_request_get_uri(request);
    return page_uri != nullptr && uri != nullptr && std::string_view(page_uri) == uri;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr || std::string_view(uri).starts_with(guard::stopped_prefix) ||
        !is_top_level_request(page, request) || guard::window_stays_on(uri, g_host)) {
        return FALSE;
    }
    send(page, guard::stopped_message, g_variant_new_string(uri));
    const std::string stopped = std::string(guard::stopped_prefix) + uri;
    webkit_uri_request_set_uri(request, stopped.c_str());
    return FALSE;
}

// Which page and frame a document's script functions report for.
struct Origin {
    guint64 page_id;
    bool main;
};

WebKitWebPage* page_of(const Origin* origin) {
    return webkit_web_process_extension_get_page(g_extension, origin->page_id);
}

// Returns the sequence number of the announcement, for its withdrawal.
double announce(const char* url, gpointer data) {
    const auto* origin = static_cast<const Origin*>(data);
    WebKitWebPage* page = page_of(origin);
    if (page == nullptr || url == nullptr) {
        return 0;
    }
    const guint64 sequence = ++g_sequence;
    send(page, guard::navigate_message, g_variant_new("(tbs)", sequence, origin->main, url));
    return static_cast<double>(sequence);
}

void withdraw(double sequence, gpointer data) {
    if (WebKitWebPage* page = page_of(static_cast<const Origin*>(data))) {
        send(page, guard::withdraw_message, g_variant_new("(t)", static_cast<guint64>(sequence)));
    }
}

void abandon(double sequence, gpointer data) {
    if (WebKitWebPage* page = page_of(static_cast<const Origin*>(data))) {
        send(page, guard::abandon_message, g_variant_new("(t)", static_cast<guint64>(sequence)));
    }
}

void report_frame_link(const char* href, gboolean into_window, gpointer data) {
    WebKitWebPage* page = page_of(static_cast<const Origin*>(data));
    if (page != nullptr && href != nullptr) {
        send(page, guard::frame_link_message, g_variant_new("(sb)", href, into_window));
    }
}

// Runs in every document, in the module's world, before the document's own scripts. The navigate event
// fires in the navigating frame before the engine asks the web view; a traversal's fires only after, and
// a same-document change is no navigation. When the navigation's signal aborts before the engine asked:
// a navigation the page cancelled, or replaced from the very script that started it, is withdrawn; one
// replaced later by another navigation had started, as far as the page can tell (other engines ask
// about it), and is abandoned. One the page turns into a same-document change ends with navigatesuccess
// or navigateerror instead of a document change.
constexpr const char* listener = R"js(
(function (announce, withdraw, abandon, reportFrameLink, inFrame) {
  if (typeof navigation === 'object' && navigation !== null) {
    let last = 0;
    navigation.addEventListener('navigate', (event) => {
      if (event.navigationType === 'traverse' || event.hashChange || event.destination.sameDocument) return;
      const sequence = announce(event.destination.url);
      last = sequence;
      // Until the script that started the navigation has finished, the page can still take it back.
      let taken = true;
      queueMicrotask(() => { taken = false; });
      event.signal.addEventListener('abort', () => {
        if (event.defaultPrevented || taken) withdraw(sequence); else abandon(sequence);
      });
    });
    const settled = () => { if (last) { withdraw(last); last = 0; } };
    navigation.addEventListener('navigatesuccess', settled);
    navigation.addEventListener('navigateerror', settled);
  }
  if (!inFrame) return;
  addEventListener('click', (event) => {
    for (const node of event.composedPath()) {
      if (!(node instanceof Element) || (node.localName !== 'a' && node.localName !== 'area')) continue;
      const svg = node.namespaceURI === 'http://www.w3.org/2000/svg';
      const raw = svg ? (node.href && node.href.baseVal) || node.getAttribute('href') : node.getAttribute('href');
      if (raw === null || raw === undefined) return;
      let href;
      try { href = new URL(raw, document.baseURI).href; } catch (e) { return; }
      let target = svg ? node.getAttribute('target') : node.target;
      if (!target) { const base = document.querySelector('base[target]'); target = base ? base.target : ''; }
      const intoWindow = target === '_top' || (target === '_parent' && parent === top);
      reportFrameLink(href, intoWindow);
      return;
    }
  }, true);
})
)js";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    const bool main = webkit_frame_is_main_frame(frame) != FALSE;
    auto context = g_ptr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    // Owned by the functions below, which live as long as the document's script world.
    auto* origin = new Origin{webkit_web_page_get_id(page), main};
    GDestroyNotify release = [](gpointer data) { delete static_cast<Origin*>(data); };
    auto announce_function = g_ptr<JSCValue>::adopt(jsc_value_new_function(
        context.get(), nullptr, G_CALLBACK(announce), origin, release, G_TYPE_DOUBLE, 1, G_TYPE_STRING));
    auto withdraw_function = g_ptr<JSCValue>::adopt(
        jsc_value_new_function(context.get(), nullptr, G_CALLBACK(withdraw), new Origin(*origin), release,
                               G_TYPE_NONE, 1, G_TYPE_DOUBLE));
    auto abandon_function = g_ptr<JSCValue>::adopt(
        jsc_value_new_function(context.get(), nullptr, G_CALLBACK(abandon), new Origin(*origin), release,
                               G_TYPE_NONE, 1, G_TYPE_DOUBLE));
    auto link_function = g_ptr<JSCValue>::adopt(
        jsc_value_new_function(context.get(), nullptr, G_CALLBACK(report_frame_link), new Origin(*origin),
                               release, G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_BOOLEAN));
    auto install = g_ptr<JSCValue>::adopt(jsc_context_evaluate(context.get(), listener, -1));
    if (!install || !jsc_value_is_function(install.get())) {
        return;
    }
    auto in_frame = g_ptr<JSCValue>::adopt(jsc_value_new_boolean(context.get(), main ? FALSE : TRUE));
    auto result = g_ptr<JSCValue>::adopt(jsc_value_function_call(
        install.get(), JSC_TYPE_VALUE, announce_function.get(), JSC_TYPE_VALUE, withdraw_function.get(),
        JSC_TYPE_VALUE, abandon_function.get(), JSC_TYPE_VALUE, link_function.get(), JSC_TYPE_VALUE,
        in_frame.get(), G_TYPE_NONE));
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    send(page, guard::ready_message, nullptr);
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
