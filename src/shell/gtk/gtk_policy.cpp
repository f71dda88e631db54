#include "shell/gtk/gtk_policy.h"

#include "base/g_ptr.h"
#include "shell/engine_events.h"
#include "shell/gtk/gtk_downloads.h"
#include "shell/gtk/gtk_frame_prompt.h"
#include "shell/gtk/top_level_guard.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace korvid::shell::gtk {
namespace {

// A navigation a document announced (top_level_guard.h) that the engine has not asked about yet.
struct Announcement {
    guint64 sequence;
    bool window;
    std::string address;
};

// Announcements the engine never asks about (a page that keeps cancelling) are let go after this many.
constexpr std::size_t max_announcements = 256;

// The hooks of one web view and what the module reported. Owned by the web view (freed with it), used
// only on the loop's thread.
struct WebviewHooks {
    NavigationHook on_navigation;
    PopupHook on_new_window;
    std::optional<std::string> navigation_host;
    opener::Opener opener;
    // Set once the web process reports its module in place; `announced` when its documents announce
    // their navigations (the pages are offered the Navigation API).
    bool guarded = false;
    bool announced = false;
    std::deque<Announcement> announcements{};
    // The link last clicked inside a frame and whether it opens in the window, until the next link click
    // is decided.
    std::optional<std::pair<std::string, bool>> frame_link{};
    // The window's own load has started and not yet committed or failed: a server redirect asked about
    // now is the window's.
    bool window_loading = false;
    // An address the client itself sent the window to (its first page), until the engine asks about it.
    std::optional<std::string> own_load{};
};

std::optional<std::string> request_uri(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) {
        return std::nullopt;
    }
    return std::string(uri);
}

std::string_view scheme_of(std::string_view address) {
    const auto colon = address.find(':');
    return colon == std::string_view::npos ? std::string_view() : address.substr(0, colon);
}

// Schemes whose documents a frame shows, and whose top-level loads the module recognises and stops.
bool frame_can_show(std::string_view scheme) {
    return scheme == "https" || scheme == "http" || scheme == "data" || scheme == "blob" || scheme == "about";
}

enum class Whose { window, frame };

// Whose navigation the engine asks about, from what the module announced before the engine asked and
// what the view knows itself. Fails towards the window: what cannot be told apart is decided as the
// window's, except where the module stops a top-level load of it before anything is sent.
Whose whose(WebviewHooks& hooks, WebKitNavigationAction* action, const std::string& uri) {
    if (!hooks.guarded || !hooks.navigation_host) {
        return Whose::window;
    }
    if (hooks.own_load && *hooks.own_load == uri) {
        hooks.own_load.reset();
        return Whose::window;
    }
    for (auto it = hooks.announcements.begin(); it != hooks.announcements.end(); ++it) {
        if (it->address == uri) {
            const bool window = it->window;
            hooks.announcements.erase(it);
            return window ? Whose::window : Whose::frame;
        }
    }
    const auto type = webkit_navigation_action_get_navigation_type(action);
    if (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        auto link = std::exchange(hooks.frame_link, std::nullopt);
        if (link && link->first == uri) {
            return link->second ? Whose::window : Whose::frame;
        }
        if (!hooks.announced) {
            return Whose::window; // documents announce nothing: a link click is the window's own
        }
    }
    if (webkit_navigation_action_is_redirect(action)) {
        return hooks.window_loading ? Whose::window : Whose::frame;
    }
    if ((type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || type == WEBKIT_NAVIGATION_TYPE_RELOAD) &&
        guard::window_stays_on(uri.c_str(), *hooks.navigation_host)) {
        return Whose::window; // the window's history holds only addresses it stays on
    }
    // Unannounced: a frame's first load, a navigation a document of another origin started, a history
    // step. A frame's if a frame can show it; the module stops it if it turns out to be the window's.
    return frame_can_show(scheme_of(uri)) ? Whose::frame : Whose::window;
}

// A frame's navigation: frames load what the service puts in them, and nothing of theirs reaches the
// navigation hook. Addresses only another program can open are offered to the user when the user
// clicked, and dropped otherwise, as browsers do.
void decide_for_frame(WebviewHooks& hooks, WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitNavigationAction* action, const std::string& uri) {
    const std::string_view scheme = scheme_of(uri);
    if (frame_can_show(scheme)) {
        webkit_policy_decision_use(decision);
        return;
    }
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(action)) {
        offer_to_desktop(view, uri, hooks.opener);
    }
}

void ask_popup(const WebviewHooks& hooks, std::optional<std::string> uri) {
    // window.open() without an address reaches WebKit with an empty URI.
    (void)decide_new_window(hooks.on_new_window, uri, WindowFeatures{});
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto& hooks = *static_cast<WebviewHooks*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        // WebKitGTK asks here for frames too, without saying which frame; server redirects arrive as
        // actions of their own.
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const auto uri = request_uri(action);
        if (take_link_as_download(view, decision, action)) {
            return TRUE;
        }
        if (uri && whose(hooks, action, *uri) == Whose::frame) {
            decide_for_frame(hooks, view, decision, action, *uri);
        } else if (decide_top_level_navigation(hooks.on_navigation, uri) == NavigationDecision::allow) {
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

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& hooks = *static_cast<WebviewHooks*>(data);
    hooks.window_loading = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
}

// A failed load of the window's. One the module stopped was decided when the module reported it. One the
// engine itself refused before asking (a redirect the network process will not follow: to another
// scheme, or to a restricted port) goes to an address the window never showed: it is decided now, as
// the navigation it was. Either way the window keeps its page and shows no error for it. Failures of
// addresses the window stays on, and the window's own refusals, are the engine's to show.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, char* failing_uri, GError* error,
                        gpointer data) {
    auto& hooks = *static_cast<WebviewHooks*>(data);
    hooks.window_loading = false;
    if (failing_uri == nullptr || !hooks.navigation_host) {
        return FALSE;
    }
    const std::string_view uri(failing_uri);
    if (uri.starts_with(guard::stopped_prefix)) {
        return TRUE;
    }
    if (guard::window_stays_on(failing_uri, *hooks.navigation_host) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return FALSE;
    }
    (void)decide_top_level_navigation(hooks.on_navigation, uri);
    // The engine shows what the refused redirect came from, an empty document, once it has failed this
    // late: the window goes back to the page it was on.
    if (event == WEBKIT_LOAD_COMMITTED && webkit_web_view_can_go_back(view)) {
        webkit_web_view_go_back(view);
    }
    return TRUE;
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto& hooks = *static_cast<WebviewHooks*>(data);
    const char* name_text = webkit_user_message_get_name(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (name_text == nullptr) {
        return FALSE;
    }
    const std::string_view name(name_text);
    if (name == guard::ready_message) {
        hooks.guarded = true;
        return TRUE;
    }
    if (name == guard::navigate_message) {
        if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tbs)"))) {
            guint64 sequence = 0;
            gboolean window = FALSE;
            const char* address = nullptr;
            g_variant_get(parameters, "(tb&s)", &sequence, &window, &address);
            hooks.announcements.push_back(Announcement{sequence, window != FALSE, address});
            if (hooks.announcements.size() > max_announcements) {
                hooks.announcements.pop_front();
            }
        }
        return TRUE;
    }
    if (name == guard::withdraw_message) {
        if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) {
            guint64 sequence = 0;
            g_variant_get(parameters, "(t)", &sequence);
            std::erase_if(hooks.announcements, [&](const Announcement& a) { return a.sequence == sequence; });
        }
        return TRUE;
    }
    if (name == guard::abandon_message) {
        if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) {
            guint64 sequence = 0;
            g_variant_get(parameters, "(t)", &sequence);
            auto it = std::find_if(hooks.announcements.begin(), hooks.announcements.end(),
                                   [&](const Announcement& a) { return a.sequence == sequence; });
            if (it != hooks.announcements.end()) {
                const Announcement abandoned = std::move(*it);
                hooks.announcements.erase(it);
                if (abandoned.window) {
                    (void)decide_top_level_navigation(hooks.on_navigation, abandoned.address);
                }
            }
        }
        return TRUE;
    }
    if (name == guard::frame_link_message) {
        if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)"))) {
            const char* href = nullptr;
            gboolean into_window = FALSE;
            g_variant_get(parameters, "(&sb)", &href, &into_window);
            hooks.frame_link.emplace(href, into_window != FALSE);
        }
        return TRUE;
    }
    if (name == guard::stopped_message) {
        // A top-level load the module stopped before its request left: the window's, decided now.
        if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
            (void)decide_top_level_navigation(hooks.on_navigation,
                                              std::string_view(g_variant_get_string(parameters, nullptr)));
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

// The engine's Navigation API feature, if it has one, and whether `settings` offer it to pages. The list
// is the engine's own for the life of the process.
std::pair<WebKitFeature*, bool> navigation_api_feature(WebKitSettings* settings) {
    // The engine's list, kept for the life of the process.
    static WebKitFeatureList* const features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "NavigationAPI") {
            return {feature, webkit_settings_get_feature_enabled(settings, feature) != FALSE};
        }
    }
    return {nullptr, false};
}

} // namespace

void connect_policy_hooks(WebKitWebView* view, NavigationHook on_navigation, PopupHook on_new_window,
                          std::optional<std::string> navigation_host, opener::Opener opener) {
    auto* hooks = new WebviewHooks{std::move(on_navigation), std::move(on_new_window),
                                   std::move(navigation_host), opener};
    hooks->announced = navigation_api_feature(webkit_web_view_get_settings(view)).second;
    g_object_set_data_full(G_OBJECT(view), "korvid-hooks", hooks,
                           [](gpointer data) { delete static_cast<WebviewHooks*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), hooks);
    g_signal_connect(view, "create", G_CALLBACK(on_create), hooks);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), hooks);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), hooks);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), hooks);
}

void load_top_level_guard(WebKitWebContext* context, const std::string& navigation_host) {
    auto client = g_ptr<char>::adopt(g_file_read_link("/proc/self/exe", nullptr));
    if (!client) {
        return;
    }
    auto client_folder = g_ptr<char>::adopt(g_path_get_dirname(client.get()));
    for (std::string_view relative : guard::module_folders) {
        auto folder =
            g_ptr<char>::adopt(g_build_filename(client_folder.get(), std::string(relative).c_str(), nullptr));
        if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) {
            webkit_web_context_set_web_process_extensions_directory(context, folder.get());
            webkit_web_context_set_web_process_extensions_initialization_user_data(
                context, g_variant_new_string(navigation_host.c_str()));
            return;
        }
    }
}

void load_in_window(WebKitWebView* view, const std::string& uri) {
    if (auto* hooks = static_cast<WebviewHooks*>(g_object_get_data(G_OBJECT(view), "korvid-hooks"))) {
        hooks->own_load = uri;
    }
    webkit_web_view_load_uri(view, uri.c_str());
}

void enable_navigation_announcements(WebKitSettings* settings) {
    if (WebKitFeature* feature = navigation_api_feature(settings).first) {
        webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
}

} // namespace korvid::shell::gtk
