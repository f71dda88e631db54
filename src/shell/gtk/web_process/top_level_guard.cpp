// The client's module in WebKit's web processes (module_messages.h): reports the navigations documents
// announce and the links the user clicks in the window's document, from a script world of its own, and
// stops a request of the window's top-level document that the navigation rule does not show before it
// leaves the process. Frames and subresources are never touched.
#include "base/g_ptr.h"
#include "policy/navigation.h"
#include "shell/gtk/module_messages.h"

#include <webkit/webkit-web-process-extension.h>

#include <optional>
#include <string>

namespace {

using namespace korvid;
namespace module = shell::gtk::module;

// The rule the window follows, given by the client when the process starts; the module never outlives it.
std::optional<policy::Rule> g_rule;
WebKitWebProcessExtension* g_extension = nullptr;
// A script world of the module's own: the page's scripts can neither see nor change what runs in it.
WebKitScriptWorld* g_world = nullptr;
// Numbers the announced navigations of this process, so a withdrawal names exactly one.
guint64 g_sequence = 0;

void send(WebKitWebPage* page, const module::Message& message) {
    const module::Encoded encoded = module::encode(message);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(encoded.name, encoded.parameters),
                                         nullptr, nullptr, nullptr);
}

// A request that may be the window's own top-level document. The engine marks a document request of the
// top level as such (Sec-Fetch-Dest: document, on every redirect too, whatever the page did); no page
// can set or remove the header. It sends no fetch metadata to an insecure address, but a frame never
// requests an insecure document (the engine blocks it inside a secure page before it is requested), so
// an insecure document request is the window's too.
bool may_be_window_document(WebKitURIRequest* request, std::string_view uri) {
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        if (const char* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest")) {
            return std::string_view(destination) == "document";
        }
    }
    return g_ascii_strncasecmp(uri.data(), "http:", 5) == 0;
}

gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr || std::string_view(uri).starts_with(module::stopped_prefix)) {
        return FALSE;
    }
    if (!may_be_window_document(request, uri)) {
        return FALSE;
    }
    // The window's own document leaves only for an address the window shows.
    auto url = url::Url::parse(uri);
    if (url && g_rule->decide(policy::Facts{*url, policy::Whose::unknown, policy::Kind::other, false,
                                            policy::Stage::request}) == policy::Verdict::show) {
        return FALSE;
    }
    const std::string stopped = std::string(module::stopped_prefix) + uri;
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
    send(page, module::Announced{sequence, origin->main, url});
    return static_cast<double>(sequence);
}

void withdraw(double sequence, gpointer data) {
    if (WebKitWebPage* page = page_of(static_cast<const Origin*>(data))) {
        send(page, module::Withdrawn{static_cast<std::uint64_t>(sequence)});
    }
}

void abandon(double sequence, gpointer data) {
    if (WebKitWebPage* page = page_of(static_cast<const Origin*>(data))) {
        send(page, module::Abandoned{static_cast<std::uint64_t>(sequence)});
    }
}

void report_click(const char* href, gpointer data) {
    WebKitWebPage* page = page_of(static_cast<const Origin*>(data));
    if (page != nullptr) {
        send(page, module::ClickedInWindow{href != nullptr ? href : ""});
    }
}

// Runs in every document, in the module's world, before the document's own scripts. Only the engine's
// own events count (isTrusted): a page can dispatch events of its own making, never trusted ones, and
// the prototypes and properties read here are this world's, out of the page's reach.
//
// The navigate event fires in the navigating document before the engine asks the web view; a
// traversal's fires only after, and a same-document change is no navigation. When the navigation's
// signal aborts before the engine asked: a navigation the page cancelled, or replaced from the very
// script that started it, is withdrawn; one replaced later by another navigation had started, as far as
// the page can tell (other engines ask about it), and is abandoned. One the page turns into a
// same-document change ends with navigatesuccess or navigateerror instead of a document change.
//
// In the window's document, every click the user makes (any button) is reported, with the address of the link it
// was on as the engine resolves it (empty when it was on none): mail, telephone and message addresses
// fire no navigate event, and such a click is what tells the window's own from a frame's.
constexpr const char* listener = R"js(
(function (announce, withdraw, abandon, reportClick, inWindow) {
  if (typeof navigation === 'object' && navigation !== null) {
    let last = 0;
    navigation.addEventListener('navigate', (event) => {
      if (!event.isTrusted) return;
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
    const settled = (event) => { if (event.isTrusted && last) { withdraw(last); last = 0; } };
    navigation.addEventListener('navigatesuccess', settled);
    navigation.addEventListener('navigateerror', settled);
  }
  if (!inWindow) return;
  const clicked = (event) => {
    if (!event.isTrusted) return;
    let href = '';
    for (const node of event.composedPath()) {
      if (!(node instanceof Element)) continue;
      const svg = node.namespaceURI === 'http://www.w3.org/2000/svg';
      if (svg ? node.localName !== 'a' : node.localName !== 'a' && node.localName !== 'area') continue;
      try {
        href = (svg ? new URL(node.href.baseVal, node.baseURI).href : node.href) || '';
      } catch (e) {}
      break;
    }
    reportClick(href);
  };
  // A middle click on a link fires auxclick rather than click.
  addEventListener('click', clicked, true);
  addEventListener('auxclick', clicked, true);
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
    auto click_function = g_ptr<JSCValue>::adopt(
        jsc_value_new_function(context.get(), nullptr, G_CALLBACK(report_click), new Origin(*origin), release,
                               G_TYPE_NONE, 1, G_TYPE_STRING));
    auto install = g_ptr<JSCValue>::adopt(jsc_context_evaluate(context.get(), listener, -1));
    if (!install || !jsc_value_is_function(install.get())) {
        return;
    }
    auto in_window = g_ptr<JSCValue>::adopt(jsc_value_new_boolean(context.get(), main ? TRUE : FALSE));
    auto result = g_ptr<JSCValue>::adopt(jsc_value_function_call(
        install.get(), JSC_TYPE_VALUE, announce_function.get(), JSC_TYPE_VALUE, withdraw_function.get(),
        JSC_TYPE_VALUE, abandon_function.get(), JSC_TYPE_VALUE, click_function.get(), JSC_TYPE_VALUE,
        in_window.get(), G_TYPE_NONE));
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    send(page, module::Ready{});
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* extension,
                                                       const GVariant* data) {
    // Without a service host there is no rule to follow: no ready message, so the web view keeps taking
    // every navigation for the window's.
    if (data == nullptr || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) {
        return;
    }
    std::string host = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
    if (host.empty()) {
        return;
    }
    g_rule.emplace(std::move(host));
    g_extension = extension;
    g_world = webkit_script_world_new_with_name("korvid-top-level-guard");
    g_signal_connect(g_world, "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
