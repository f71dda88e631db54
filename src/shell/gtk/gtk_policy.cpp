#include "shell/gtk/gtk_policy.h"

#include <string>
#include <utility>

namespace korvid::shell::gtk {
namespace {

// The hooks of one web view. Owned by the web view (freed with it), called only on the loop's thread.
struct WebviewHooks {
    NavigationHook on_navigation;
    PopupHook on_new_window;
};

std::string request_uri(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri != nullptr ? uri : "";
}

NavigationDecision ask_navigation(const WebviewHooks& hooks, const std::string& uri) {
    if (!hooks.on_navigation) {
        return NavigationDecision::allow;
    }
    auto url = url::Url::parse(uri);
    if (!url) {
        // NOTE: an address the shell cannot parse never reaches the hook, and the window does not go
        // there: it shows only what the policy allowed, whatever the engine and our parser disagree on.
        return NavigationDecision::refuse;
    }
    try {
        return hooks.on_navigation(*url);
    } catch (...) {
        // No exception may unwind into WebKit; a hook that could not decide keeps the window where it is.
        return NavigationDecision::refuse;
    }
}

// Every answer ends in "no window": the program only ever denies, and the shell has no window-supplying
// path for the other two answers.
void ask_popup(const WebviewHooks& hooks, std::string uri) {
    if (!hooks.on_new_window) {
        return;
    }
    // window.open() without an address reaches WebKit with an empty URI; the page asked for a blank
    // window, so the hook sees the address such a window would show.
    if (uri.empty()) {
        uri = "about:blank";
    }
    auto url = url::Url::parse(uri);
    if (!url) {
        return; // unparsable: denied without asking
    }
    try {
        (void)hooks.on_new_window(std::move(url).value(), WindowFeatures{});
    } catch (...) {
        // Denied all the same.
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto& hooks = *static_cast<const WebviewHooks*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        // NOTE: WebKitGTK's public API does not tell which frame a navigation action is for, so
        // navigations inside frames are asked too; the answer then applies to the frame. Server
        // redirects arrive here as actions of their own (webkit_navigation_action_is_redirect).
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (ask_navigation(hooks, request_uri(action)) == NavigationDecision::allow) {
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
    default:
        return FALSE; // responses: the engine's own handling
    }
}

// Script requests for a window (window.open). Returning no web view denies the request.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    ask_popup(*static_cast<const WebviewHooks*>(data), request_uri(action));
    return nullptr;
}

} // namespace

void connect_policy_hooks(WebKitWebView* view, NavigationHook on_navigation, PopupHook on_new_window) {
    auto* hooks = new WebviewHooks{std::move(on_navigation), std::move(on_new_window)};
    g_object_set_data_full(G_OBJECT(view), "korvid-hooks", hooks,
                           [](gpointer data) { delete static_cast<WebviewHooks*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), hooks);
    g_signal_connect(view, "create", G_CALLBACK(on_create), hooks);
}

} // namespace korvid::shell::gtk
