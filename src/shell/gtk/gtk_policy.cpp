#include "shell/gtk/gtk_policy.h"

#include "shell/engine_events.h"
#include "shell/gtk/top_level_guard.h"

#include <string>
#include <string_view>
#include <utility>

namespace korvid::shell::gtk {
namespace {

// The hooks of one web view. Owned by the web view (freed with it), called only on the loop's thread.
struct WebviewHooks {
    NavigationHook on_navigation;
    PopupHook on_new_window;
    std::optional<std::string> navigation_host;
    // Set once the web process reports its top-level guard in place (top_level_guard.h).
    bool guarded = false;
    // The address of the link last clicked inside a frame, until the next link click is decided.
    std::string frame_link{};
};

std::string request_uri(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri != nullptr ? uri : "";
}

NavigationDecision ask_navigation(const WebviewHooks& hooks, const std::string& uri) {
    return decide_top_level_navigation(hooks.on_navigation, uri);
}

// Schemes whose documents a frame can show. Any other address fails to load in a frame, so it is
// settled as the window's whoever asked for it.
bool frame_can_show(std::string_view scheme) {
    return scheme == "https" || scheme == "http" || scheme == "data" || scheme == "blob";
}

// A navigation that may be a frame's and that the window would not stay on: with the guard in place it
// goes ahead, and the guard stops it before its request if it turns out to be the window's. A top-level
// navigation that has started stops every request its page still has in flight, so a link click, the
// usual way out of the service's pages, is settled here as the window's unless the guard has just
// reported that very link clicked inside a frame. Addresses no frame can show are settled here too.
bool leave_to_guard(WebviewHooks& hooks, WebKitNavigationAction* action, const std::string& uri) {
    if (!hooks.guarded || !hooks.navigation_host) {
        return false;
    }
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        std::exchange(hooks.frame_link, std::string()) != uri) {
        return false;
    }
    auto url = url::Url::parse(uri);
    return url && frame_can_show(url->scheme()) && !is_https_on(*url, *hooks.navigation_host);
}

// Every answer ends in "no window": the program only ever denies, and the shell has no window-supplying
// path for the other two answers.
void ask_popup(const WebviewHooks& hooks, const std::string& uri) {
    // window.open() without an address reaches WebKit with an empty URI.
    (void)decide_new_window(hooks.on_new_window, uri, WindowFeatures{});
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto& hooks = *static_cast<WebviewHooks*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        // WebKitGTK asks here for frames too, without saying which frame; server redirects arrive as
        // actions of their own (webkit_navigation_action_is_redirect).
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = request_uri(action);
        if (leave_to_guard(hooks, action, uri) || ask_navigation(hooks, uri) == NavigationDecision::allow) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        // Links and forms aimed at a new window. Ignoring the decision means WebKit never asks `create`.
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        ask_popup(hooks, request_uri(action));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // The last point before a document is shown: the window's own document is never one from an
        // address it does not stay on, whatever reached this far.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!hooks.navigation_host ||
            !webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            return FALSE;
        }
        if (guard::window_stays_on(
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)),
                *hooks.navigation_host)) {
            return FALSE; // the engine's own handling
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// A top-level load the guard stopped: now known to be the window's, it goes to the hook, which refuses
// it (and hands it off where its scheme says so). The window keeps its page and shows no error.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* failing_uri, GError*, gpointer data) {
    std::string_view uri = failing_uri != nullptr ? failing_uri : "";
    if (!uri.starts_with(guard::stopped_prefix)) {
        return FALSE;
    }
    uri.remove_prefix(guard::stopped_prefix.size());
    (void)ask_navigation(*static_cast<const WebviewHooks*>(data), std::string(uri));
    return TRUE;
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto& hooks = *static_cast<WebviewHooks*>(data);
    const char* name = webkit_user_message_get_name(message);
    if (name == nullptr) {
        return FALSE;
    }
    if (std::string_view(name) == guard::ready_message) {
        hooks.guarded = true;
        return TRUE;
    }
    if (std::string_view(name) == guard::frame_link_message) {
        GVariant* address = webkit_user_message_get_parameters(message);
        if (address != nullptr && g_variant_is_of_type(address, G_VARIANT_TYPE_STRING)) {
            hooks.frame_link = g_variant_get_string(address, nullptr);
        }
        return TRUE;
    }
    return FALSE;
}

// Script requests for a window (window.open). Returning no web view denies the request.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    ask_popup(*static_cast<const WebviewHooks*>(data), request_uri(action));
    return nullptr;
}

} // namespace

void connect_policy_hooks(WebKitWebView* view, NavigationHook on_navigation, PopupHook on_new_window,
                          std::optional<std::string> navigation_host) {
    auto* hooks =
        new WebviewHooks{std::move(on_navigation), std::move(on_new_window), std::move(navigation_host)};
    g_object_set_data_full(G_OBJECT(view), "korvid-hooks", hooks,
                           [](gpointer data) { delete static_cast<WebviewHooks*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), hooks);
    g_signal_connect(view, "create", G_CALLBACK(on_create), hooks);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), hooks);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), hooks);
}

void load_top_level_guard(WebKitWebContext* context, const std::string& navigation_host) {
    g_autofree char* client = g_file_read_link("/proc/self/exe", nullptr);
    if (client == nullptr) {
        return;
    }
    g_autofree char* client_folder = g_path_get_dirname(client);
    for (std::string_view relative : guard::module_folders) {
        g_autofree char* folder = g_build_filename(client_folder, std::string(relative).c_str(), nullptr);
        if (g_file_test(folder, G_FILE_TEST_IS_DIR)) {
            webkit_web_context_set_web_process_extensions_directory(context, folder);
            webkit_web_context_set_web_process_extensions_initialization_user_data(
                context, g_variant_new_string(navigation_host.c_str()));
            return;
        }
    }
}

} // namespace korvid::shell::gtk
