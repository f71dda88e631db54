// App::build for GTK: a GtkWindow holding one WebKitWebView, the persistent profile it runs in and the
// engine settings; the policy signals are translated in gtk_policy.cpp.
#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/gtk_bridge.h"
#include "shell/gtk/gtk_downloads.h"
#include "shell/gtk/gtk_drop.h"
#include "shell/gtk/gtk_engine.h"
#include "shell/gtk/gtk_failures.h"
#include "shell/gtk/gtk_instance.h"
#include "shell/gtk/gtk_keys.h"
#include "shell/gtk/gtk_local_content.h"
#include "shell/gtk/gtk_permissions.h"
#include "shell/gtk/gtk_policy.h"
#include "shell/gtk/gtk_profile.h"
#include "shell/gtk/gtk_spelling.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/gtk/gtk_theme.h"
#include "shell/gtk/gtk_unresponsive.h"
#include "shell/gtk/webkit_kinds.h"
#include "shell/shell.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace korvid::shell {
namespace {

// The languages of the user's interface, from GLib's reading of LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG, as language tags ("de_AT.UTF-8" -> "de-AT"). Variants with an encoding or modifier are
// duplicates of a plain entry GLib lists too.
std::vector<std::string> user_languages() {
    std::vector<std::string> tags;
    for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
        std::string tag = *name;
        if (tag == "C" || tag == "POSIX" || tag.find_first_of(".@") != std::string::npos) {
            continue;
        }
        for (char& c : tag) {
            if (c == '_') {
                c = '-';
            }
        }
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
            tags.push_back(std::move(tag));
        }
    }
    return tags;
}

// The profile every web view of the process runs in, settled before the first window opens: its folders
// are created and claimed (a profile that cannot be used or claimed opens no window at all). False when
// another client runs the profile and shows its own window instead.
Result<bool> claim_session_profile(Backend& backend, const config::Config& config,
                                   const WebviewDescription& webview) {
    if (backend.session_settled) {
        return true;
    }
    if (webview.incognito) {
        backend.session_settled = true;
        return true;
    }
    auto folders = gtk::prepare_profile(config.identifier);
    if (!folders) {
        return std::move(folders).error();
    }
    if (webview.data_directory) {
        if (auto error = gtk::create_unless_present(*webview.data_directory)) {
            return std::move(*error);
        }
        folders->data = *webview.data_directory;
    }
    // WebKit's sandbox mounts folders inside the data folder and its web process dies at start when
    // that fails: a profile it cannot use ends the web view's creation here, with the reason.
    if (auto unusable = gtk::check_usable(*folders)) {
        return Error{std::string(gtk::texts::create_webview_failed) + unusable->message};
    }
    auto claim = gtk::claim_profile(backend, folders->data, webview);
    if (!claim) {
        return std::move(claim).error();
    }
    if (*claim == gtk::ProfileClaim::handed_over) {
        return false;
    }
    backend.session_profile = std::move(folders).value();
    backend.session_settled = true;
    return true;
}

// The engine's session on that profile, made with the first web view (its network process starts
// with it).
WebKitNetworkSession* network_session(Backend& backend, const WebviewDescription& webview) {
    if (backend.network_session) {
        return backend.network_session.get();
    }
    if (!backend.session_profile) {
        backend.network_session = g_ptr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    } else {
        const gtk::ProfileFolders& folders = *backend.session_profile;
        backend.network_session = g_ptr<WebKitNetworkSession>::adopt(
            webkit_network_session_new(folders.data.c_str(), folders.cache.c_str()));
        // Cookies on disk are what keeps a user logged in from one run to the next.
        const std::string cookies = folders.data + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(
            webkit_network_session_get_cookie_manager(backend.network_session.get()), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    webkit_network_session_set_itp_enabled(backend.network_session.get(), TRUE);
    if (webview.proxy_url) {
        const auto settings = g_ptr<WebKitNetworkProxySettings>::adopt(
            webkit_network_proxy_settings_new(webview.proxy_url->href().c_str(), nullptr));
        webkit_network_session_set_proxy_settings(backend.network_session.get(),
                                                  WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings.get());
    }
    return backend.network_session.get();
}

g_ptr<WebKitSettings> engine_settings(const WebviewDescription& webview) {
    auto settings = g_ptr<WebKitSettings>::adopt(webkit_settings_new());
    WebKitSettings* s = settings.get();
    // Developer tools stay off whatever a description asks: no inspector, no "Inspect Element", and
    // the inspector's keys do nothing.
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_javascript(s, webview.javascript_disabled ? FALSE : TRUE);
    // Every window.open reaches the popup hook, with or without a click behind it; WebKit's own popup
    // blocker would otherwise drop some requests before the hook could hand them off.
    webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    if (webview.user_agent) {
        webkit_settings_set_user_agent(s, webview.user_agent->c_str());
    }
    if (webview.navigation_rule) {
        gtk::enable_navigation_announcements(s);
    }
    return settings;
}

// Every question the engine asks a web view, answered by the one feature it concerns, in this order:
//  - a navigation: a link to a document the service's page made is a download; any other is the
//    navigation policy's;
//  - a new window: the policy's (always denied);
//  - an answer: the policy refuses the window's own document from an address it does not show; the
//    error pages take an empty server error of the window's; anything the engine cannot show, or that
//    asks to be saved, is a download; the rest is the engine's.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        return gtk::take_link_as_download(view, decision, action) ||
               gtk::decide_navigation_action(view, decision);
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        return gtk::decide_new_window_action(view, decision);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const bool user_started = gtk::answered_by_user(
            view, webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
        return gtk::decide_window_response(view, decision) ||
               gtk::refuse_empty_server_error(view, decision) ||
               gtk::take_response_as_download(view, decision, user_started);
    }
    default:
        return FALSE;
    }
}

// The view's other signals, each with one handler that hands out to the features in the order given.
// A load's progress: the policy first (the window's load has started), then the error pages (a retry
// planned or ended), the find bar (closed on a new document) and the permission prompts (a new
// document's page asks anew).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    gtk::policy_load_changed(view, event);
    gtk::error_pages_load_changed(view, event);
    gtk::keys_load_changed(view, event);
    gtk::permissions_load_changed(view, event);
}

// A failed load: the policy settles the failures of its own refusals; the error pages show the rest.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, char* failing_uri, GError* error,
                        gpointer) {
    return gtk::policy_load_failed(view, event, failing_uri, error) ||
           gtk::error_pages_load_failed(view, failing_uri, error);
}

// The context menu: Undo and Redo go first, the save items ask where, then the spelling items go above
// everything. The menu always shows.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer) {
    (void)gtk::keys_context_menu(view, menu, hit);
    (void)gtk::downloads_context_menu(view, menu, hit);
    (void)gtk::spelling_context_menu(view, menu, hit);
    return FALSE;
}

// The web process ended: the error pages recover or say so, and a hung page's notice goes.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    gtk::error_pages_process_ended(view, reason);
    gtk::responsiveness_process_ended(view);
}

// Page zoom belongs to the page: a touchpad pinch is stopped before WebKit's gestures see it, and a
// two-finger touch zoom is claimed so WebKit's own zoom gesture is denied.
void block_pinch_zoom(GtkWidget* window) {
    GtkEventController* legacy = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
    g_signal_connect(legacy, "event",
                     G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer) -> gboolean {
                         return gdk_event_get_event_type(event) == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
                     }),
                     nullptr);
    gtk_widget_add_controller(window, legacy);

    GtkGesture* zoom = gtk_gesture_zoom_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(zoom), GTK_PHASE_CAPTURE);
    g_signal_connect(zoom, "scale-changed", G_CALLBACK(+[](GtkGestureZoom* gesture, double, gpointer) {
                         gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                     }),
                     nullptr);
    gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(zoom));
}

// GTK's own inspector is a developer tool too. Its key binding (Ctrl+Shift+I or D) is taken before the
// window sees the key, and the window's debugging signal is answered as handled.
void block_toolkit_inspector(GtkWidget* window) {
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                    gpointer) -> gboolean {
                         constexpr auto modifiers =
                             GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK;
                         const guint key = gdk_keyval_to_lower(keyval);
                         return (state & modifiers) == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) &&
                                (key == GDK_KEY_i || key == GDK_KEY_d);
                     }),
                     nullptr);
    gtk_widget_add_controller(window, keys);
    g_signal_connect(window, "enable-debugging",
                     G_CALLBACK(+[](GtkWindow*, gboolean, gpointer) -> gboolean { return TRUE; }), nullptr);
}

struct WindowEntry {
    Backend* backend;
    std::string label;
};

// The window is gone: forget its label; after the last one the loop ends and the program with it.
void on_window_destroy(GtkWidget*, gpointer data) {
    const auto* entry = static_cast<const WindowEntry*>(data);
    entry->backend->windows.erase(entry->label);
    if (entry->backend->windows.empty()) {
        g_main_loop_quit(entry->backend->loop.get());
    }
}

// What the web view of a presented window is built from, once the window has drawn its first frame.
struct PendingView {
    App* app;
    GWeakRef window;
    WindowDescription description;
    WebviewDescription webview;
    std::string start;
    bool taken = false; // by the first frame; until then the frame clock's handler owns it
};

void build_view(App& app, GtkWindow* native, const WindowDescription& window, WebviewDescription webview,
                const std::string& start) {
    Backend& backend = app.backend();
    const config::Config& config = app.config();
    if (webview.navigation_rule && !backend.guard_loaded) {
        gtk::load_module(webkit_web_context_get_default(), *webview.navigation_rule);
        backend.guard_loaded = true;
    }
    auto settings = engine_settings(webview);
    auto policies = g_ptr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    GtkWidget* view_widget =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", network_session(backend, webview),
                                "settings", settings.get(), "website-policies", policies.get(), nullptr));
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
    gtk_widget_set_name(view_widget, webview.label.c_str());
    // The minimum is the content's: the window cannot be made smaller than its web view allows.
    gtk_widget_set_size_request(view_widget,
                                window.min_width ? static_cast<int>(std::lround(*window.min_width)) : -1,
                                window.min_height ? static_cast<int>(std::lround(*window.min_height)) : -1);
    const auto languages = user_languages();
    if (!languages.empty()) {
        std::vector<const char*> list;
        for (const auto& tag : languages) {
            list.push_back(tag.c_str());
        }
        list.push_back(nullptr);
        webkit_web_context_set_preferred_languages(webkit_web_view_get_context(view), list.data());
    }

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
    gtk::attach_navigation_policy(view, std::move(webview.on_navigation), std::move(webview.on_new_window),
                                  webview.navigation_rule, app.opener());
    gtk::show_error_pages(view, webview.navigation_rule);
    gtk::attach_bridge(view, config.app.grants, app.opener().options().link_click_interception,
                       config.app.security.global_api_object);
    gtk::serve_local_content(webkit_web_view_get_context(view), config.assets);

    gtk_window_set_child(native, view_widget);
    gtk::add_browser_keys(native, view);
    gtk::add_folder_uploads(native, view);
    // Without a service host nothing is the service's own: every download and permission is refused.
    const policy::Rule rule = webview.navigation_rule.value_or(policy::Rule(""));
    gtk::attach_downloads(native, view, app.opener(), rule);
    gtk::attach_permissions(native, view, rule.service_host());
    gtk::watch_responsiveness(native, view);
    gtk::check_spelling(webkit_web_view_get_context(view));

    if (window.focus) {
        gtk_widget_grab_focus(view_widget);
    }
    gtk::load_in_window(view, start);
}

// The window's first frame is drawn: the view is built once the loop has sent it to the display.
void on_first_frame(GdkFrameClock* clock, gpointer data) {
    static_cast<PendingView*>(data)->taken = true;
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_first_frame), data);
    g_idle_add_once(
        [](gpointer data) {
            std::unique_ptr<PendingView> pending(static_cast<PendingView*>(data));
            const auto window =
                g_ptr<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&pending->window)));
            g_weak_ref_clear(&pending->window);
            // A window closed before its first frame needs no view.
            if (!window || !gtk_widget_get_realized(GTK_WIDGET(window.get()))) {
                return;
            }
            // Without the engine no window can show the service: the start has failed.
            if (auto failure = gtk::load_engine()) {
                Backend& backend = pending->app->backend();
                backend.setup_failure = std::move(failure);
                g_main_loop_quit(backend.loop.get());
                return;
            }
            build_view(*pending->app, window.get(), pending->description, std::move(pending->webview),
                       pending->start);
        },
        data);
}

} // namespace

std::optional<Error> App::build(WindowDescription window, WebviewDescription webview) {
    Backend& backend = *m_backend;
    if (backend.windows.contains(window.label)) {
        std::string text(gtk::texts::label_taken);
        return Error{text.replace(text.find("{}"), 2, window.label)};
    }
    const auto* start = std::get_if<config::ExternalUrl>(&webview.url);
    if (start == nullptr) {
        return Error{std::string(gtk::texts::local_content_start_unsupported)};
    }
    // Everything that can stop the start comes before the window: a start that fails opens none.
    auto claimed = claim_session_profile(backend, m_config, webview);
    if (!claimed) {
        return std::move(claimed).error();
    }
    if (!claimed.value()) {
        return std::nullopt;
    }

    GtkWidget* gtk_window = gtk_window_new();
    GtkWindow* native = GTK_WINDOW(gtk_window);
    gtk_widget_set_name(gtk_window, window.label.c_str());
    gtk_window_set_title(native, window.title.c_str());
    gtk_window_set_default_size(native, static_cast<int>(std::lround(window.width)),
                                static_cast<int>(std::lround(window.height)));
    gtk_window_set_resizable(native, window.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(native, window.decorations ? TRUE : FALSE);
    gtk_window_set_deletable(native, window.closable ? TRUE : FALSE);
    if (window.maximized) {
        gtk_window_maximize(native);
    }
    if (window.fullscreen) {
        gtk_window_fullscreen(native);
    }
    block_pinch_zoom(gtk_window);
    block_toolkit_inspector(gtk_window);
    gtk::take_over_drops(gtk_window);
    gtk::follow_desktop_theme();

    auto* entry = new WindowEntry{&backend, window.label};
    g_signal_connect_data(
        gtk_window, "destroy", G_CALLBACK(on_window_destroy), entry,
        [](gpointer data, GClosure*) { delete static_cast<WindowEntry*>(data); }, GConnectFlags{});
    backend.windows.emplace(window.label, native);

    const std::string start_url = start->url.href();
    // A visible window shows at once; the engine (its library, session and web view), which takes
    // longer to load and make than the window itself, follows its first frame. A hidden window draws
    // none: its view is made now.
    GdkFrameClock* clock = nullptr;
    if (window.visible) {
        gtk_window_present(native);
        clock = gtk_widget_get_frame_clock(gtk_window);
    }
    if (clock == nullptr) {
        if (auto failure = gtk::load_engine()) {
            gtk_window_destroy(native);
            return failure;
        }
        build_view(*this, native, window, std::move(webview), start_url);
        return std::nullopt;
    }
    auto* pending = new PendingView{this, {}, std::move(window), std::move(webview), start_url};
    g_weak_ref_init(&pending->window, native);
    g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(on_first_frame), pending,
        [](gpointer data, GClosure*) {
            auto* pending = static_cast<PendingView*>(data);
            if (!pending->taken) {
                g_weak_ref_clear(&pending->window);
                delete pending;
            }
        },
        GConnectFlags{});
    return std::nullopt;
}

} // namespace korvid::shell
