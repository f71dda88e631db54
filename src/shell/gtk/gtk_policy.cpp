#include "shell/gtk/gtk_policy.h"

#include "base/g_ptr.h"
#include "shell/attribution.h"
#include "shell/engine_events.h"
#include "shell/gtk/gtk_frame_prompt.h"
#include "shell/gtk/module_messages.h"

#include <string>
#include <string_view>
#include <utility>

namespace korvid::shell::gtk {
namespace {

constexpr const char* view_key = "korvid-navigation";

// The hooks of one web view and what is known of its navigations. Owned by the web view (freed with
// it), used only on the loop's thread.
struct Navigation {
    NavigationHook on_navigation;
    PopupHook on_new_window;
    std::optional<policy::Rule> rule;
    opener::Opener opener;
    // Without a rule there is nothing to attribute: every navigation is the window's.
    std::optional<Attribution> attribution;
    // The registrable domain of the service host.
    std::string service_site{};
};

Navigation* navigation_of(WebKitWebView* view) {
    return static_cast<Navigation*>(g_object_get_data(G_OBJECT(view), view_key));
}

std::optional<std::string> request_uri(WebKitURIRequest* request) {
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr) {
        return std::nullopt;
    }
    return std::string(uri);
}

policy::Kind kind_of(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return policy::Kind::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return policy::Kind::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return policy::Kind::history;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return policy::Kind::reload;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return policy::Kind::other;
}

// The registrable domain of `host` from the public suffix list (as the engine reckons sites), or the
// host itself where it has none (an address, a public suffix).
std::string site_of(std::string_view host) {
    const std::string name(host);
    GError* raw_error = nullptr;
    const char* base = soup_tld_get_base_domain(name.c_str(), &raw_error);
    auto error = g_ptr<GError>::adopt(raw_error);
    return base != nullptr ? std::string(base) : name;
}

// Whether `address`, a web address, is of the site `site`.
bool of_site(std::string_view address, std::string_view site) {
    auto url = url::Url::parse(address);
    if (!url || (url->scheme() != "https" && url->scheme() != "http") || !url->host()) {
        return false;
    }
    return site_of(*url->host()) == site;
}

// What the engine says about a navigation it asks about.
EngineQuestion question_of(const Navigation& navigation, WebKitNavigationAction* action,
                           std::string address) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    EngineQuestion question{std::move(address), kind_of(webkit_navigation_action_get_navigation_type(action)),
                            webkit_navigation_action_is_user_gesture(action) != FALSE,
                            webkit_navigation_action_is_redirect(action) != FALSE};
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        if (const char* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest")) {
            question.fetch_destination = destination;
        }
        if (const char* referrer = soup_message_headers_get_one(headers, "Referer")) {
            question.referrer = referrer;
        }
    }
    question.service_site = of_site(question.address, navigation.service_site);
    return question;
}

// Carries a verdict out on the engine's decision. `ask` offers the address to the desktop once the
// user agrees.
void act(Navigation& navigation, WebKitWebView* view, WebKitPolicyDecision* decision, policy::Verdict verdict,
         const std::optional<std::string>& uri) {
    if (verdict == policy::Verdict::show) {
        webkit_policy_decision_use(decision);
        return;
    }
    webkit_policy_decision_ignore(decision);
    if (verdict == policy::Verdict::ask && uri) {
        offer_to_desktop(view, *uri, navigation.opener);
    }
}

// A navigation the engine will not ask about (a window's announcement the page replaced before the
// engine asked): decided as the window's, as other engines ask about it as it starts.
void decide_unasked(Navigation& navigation, const std::string& address) {
    (void)decide_navigation(
        navigation.on_navigation, address,
        NavigationContext{policy::Whose::window, policy::Kind::script, false, policy::Stage::start});
}

} // namespace

void policy_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
    Navigation* navigation = navigation_of(view);
    if (navigation != nullptr && navigation->attribution && event == WEBKIT_LOAD_STARTED) {
        navigation->attribution->window_load_started();
    }
}

namespace {

bool is_engine_refusal(const GError* error) {
    // The engine's own refusals of a load it did not ask about (a redirect to a scheme it will not
    // follow, "FTP URLs are disabled").
    static const GQuark internal = g_quark_from_static_string("WebKitInternal");
    return error != nullptr && error->domain == internal;
}

} // namespace

// A failed load of the window's: the module stopped its request (decided now, at that stage), or the
// engine refused it before asking (a redirect the network process will not follow: to another scheme, or
// to a restricted port), which goes to an address the window never showed and is decided now as its
// failure. Either way the window keeps its page and shows no error for it. Failures of addresses the
// window shows, and the window's own refusals, are the engine's and the error pages'.
bool policy_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* failing_uri, GError* error) {
    Navigation* navigation = navigation_of(view);
    if (navigation == nullptr || !navigation->attribution || failing_uri == nullptr) {
        return false;
    }
    Attribution& attribution = *navigation->attribution;
    const std::string_view uri(failing_uri);
    if (uri.starts_with(module::stopped_prefix)) {
        const std::string address(uri.substr(module::stopped_prefix.size()));
        const WindowLoad load = attribution.request_stopped(address);
        (void)decide_navigation(
            navigation->on_navigation, address,
            NavigationContext{load.whose, policy::Kind::other, load.user_action, policy::Stage::request});
        return true;
    }
    auto url = url::Url::parse(uri);
    if (url && navigation->rule->window_shows(*url)) {
        // Refused by the engine on the way to another address (which it does not name): the window keeps
        // its page, without an error page for an address that did not fail.
        return is_engine_refusal(error);
    }
    if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return false;
    }
    const WindowLoad load = attribution.window_load();
    (void)decide_navigation(
        navigation->on_navigation, uri,
        NavigationContext{load.whose, policy::Kind::redirect, load.user_action, policy::Stage::failure});
    // The engine shows what the refused redirect came from, an empty document, once it has failed this
    // late: the window goes back to the page it was on.
    if (event == WEBKIT_LOAD_COMMITTED && webkit_web_view_can_go_back(view)) {
        webkit_web_view_go_back(view);
    }
    return true;
}

namespace {

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
    Navigation* navigation = navigation_of(view);
    const char* name = webkit_user_message_get_name(message);
    if (navigation == nullptr || name == nullptr) {
        return FALSE;
    }
    auto decoded = module::decode(name, webkit_user_message_get_parameters(message));
    if (!decoded) {
        return FALSE;
    }
    if (!navigation->attribution) {
        return TRUE;
    }
    Attribution& attribution = *navigation->attribution;
    struct Visitor {
        Navigation& navigation;
        Attribution& attribution;
        void operator()(const module::Ready&) const { attribution.module_ready(); }
        void operator()(const module::Announced& m) const {
            attribution.announced(m.sequence, m.by_window, m.address);
        }
        void operator()(const module::Withdrawn& m) const { attribution.withdrawn(m.sequence); }
        void operator()(const module::Abandoned& m) const {
            if (auto address = attribution.abandoned(m.sequence)) {
                decide_unasked(navigation, *address);
            }
        }
        void operator()(const module::ClickedInWindow& m) const { attribution.clicked_in_window(m.address); }
    };
    std::visit(Visitor{*navigation, attribution}, *decoded);
    return TRUE;
}

// Script requests for a window (window.open). Returning no web view denies the request.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    if (Navigation* navigation = navigation_of(view)) {
        // window.open() without an address reaches WebKit with an empty URI.
        (void)decide_new_window(navigation->on_new_window,
                                request_uri(webkit_navigation_action_get_request(action)), WindowFeatures{});
    }
    return nullptr;
}

// The engine's Navigation API feature, if it has one, and whether `settings` offer it to pages. The list
// is the engine's own for the life of the process.
std::pair<WebKitFeature*, bool> navigation_api_feature(WebKitSettings* settings) {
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

void attach_navigation_policy(WebKitWebView* view, NavigationHook on_navigation, PopupHook on_new_window,
                              std::optional<policy::Rule> rule, opener::Opener opener) {
    auto* navigation =
        new Navigation{std::move(on_navigation), std::move(on_new_window), rule, opener, std::nullopt};
    if (rule) {
        navigation->service_site = site_of(rule->service_host());
        navigation->attribution.emplace(std::move(*rule));
    }
    g_object_set_data_full(G_OBJECT(view), view_key, navigation,
                           [](gpointer data) { delete static_cast<Navigation*>(data); });
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

bool decide_navigation_action(WebKitWebView* view, WebKitPolicyDecision* decision) {
    Navigation* navigation = navigation_of(view);
    if (navigation == nullptr) {
        return false;
    }
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const auto uri = request_uri(webkit_navigation_action_get_request(action));
    if (!navigation->attribution || !uri) {
        const auto verdict =
            decide_navigation(navigation->on_navigation, uri,
                              NavigationContext{policy::Whose::window,
                                                kind_of(webkit_navigation_action_get_navigation_type(action)),
                                                webkit_navigation_action_is_user_gesture(action) != FALSE,
                                                policy::Stage::start});
        act(*navigation, view, decision, verdict, uri);
        return true;
    }
    Attribution& attribution = *navigation->attribution;
    const EngineQuestion question = question_of(*navigation, action, *uri);
    const Attributed attributed = attribution.asked(question);
    const policy::Verdict verdict = decide_navigation(
        navigation->on_navigation, question.address,
        NavigationContext{attributed.whose, question.redirect ? policy::Kind::redirect : question.kind,
                          question.user_action, attributed.stage});
    attribution.decided(question, attributed, verdict);
    act(*navigation, view, decision, verdict, uri);
    return true;
}

bool decide_new_window_action(WebKitWebView* view, WebKitPolicyDecision* decision) {
    Navigation* navigation = navigation_of(view);
    if (navigation == nullptr) {
        return false;
    }
    // Links and forms aimed at a new window. Ignoring the decision means WebKit never asks `create`.
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    (void)decide_new_window(navigation->on_new_window,
                            request_uri(webkit_navigation_action_get_request(action)), WindowFeatures{});
    webkit_policy_decision_ignore(decision);
    return true;
}

bool decide_window_response(WebKitWebView* view, WebKitPolicyDecision* decision) {
    Navigation* navigation = navigation_of(view);
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (navigation == nullptr || !navigation->attribution ||
        !webkit_response_policy_decision_is_main_frame_main_resource(response)) {
        return false;
    }
    // The last point before a document is shown: the window's own document is never one from an address
    // it does not show, whatever reached this far.
    const auto uri = request_uri(webkit_response_policy_decision_get_request(response));
    if (uri) {
        auto url = url::Url::parse(*uri);
        if (url && navigation->rule->window_shows(*url)) {
            return false;
        }
    }
    const WindowLoad load = navigation->attribution->window_load();
    (void)decide_navigation(
        navigation->on_navigation, uri,
        NavigationContext{load.whose, policy::Kind::other, load.user_action, policy::Stage::response});
    webkit_policy_decision_ignore(decision);
    return true;
}

bool answered_by_user(WebKitWebView* view, const char* address) {
    Navigation* navigation = navigation_of(view);
    return navigation != nullptr && navigation->attribution && address != nullptr &&
           navigation->attribution->answered(address);
}

void load_in_window(WebKitWebView* view, const std::string& uri) {
    if (Navigation* navigation = navigation_of(view); navigation != nullptr && navigation->attribution) {
        navigation->attribution->client_load(uri);
    }
    webkit_web_view_load_uri(view, uri.c_str());
}

void reload_window(WebKitWebView* view, bool bypass_cache) {
    const char* current = webkit_web_view_get_uri(view);
    if (Navigation* navigation = navigation_of(view);
        navigation != nullptr && navigation->attribution && current != nullptr) {
        navigation->attribution->client_load(current);
    }
    if (bypass_cache) {
        webkit_web_view_reload_bypass_cache(view);
    } else {
        webkit_web_view_reload(view);
    }
}

void load_module(WebKitWebContext* context, const policy::Rule& rule) {
    auto client = g_ptr<char>::adopt(g_file_read_link("/proc/self/exe", nullptr));
    if (!client) {
        return;
    }
    auto client_folder = g_ptr<char>::adopt(g_path_get_dirname(client.get()));
    for (std::string_view relative : module::module_folders) {
        auto folder =
            g_ptr<char>::adopt(g_build_filename(client_folder.get(), std::string(relative).c_str(), nullptr));
        if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) {
            webkit_web_context_set_web_process_extensions_directory(context, folder.get());
            webkit_web_context_set_web_process_extensions_initialization_user_data(
                context, g_variant_new_string(rule.service_host().c_str()));
            return;
        }
    }
}

void enable_navigation_announcements(WebKitSettings* settings) {
    if (WebKitFeature* feature = navigation_api_feature(settings).first) {
        webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
}

} // namespace korvid::shell::gtk
