// Load failures and web-process ends of the window, with the error pages of the client's own. A page is
// shown in place of the failed address (webkit_web_view_load_alternate_html) as a document of its own,
// about:blank with an opaque origin, so it can read nothing of the service's. Its button, the engine's
// reload (F5) and the client's own tries (after a growing delay, and when the network comes back) all load
// the failed address again as a new navigation, which the navigation policy decides like every other one.
#include "shell/gtk/gtk_failures.h"

#include "base/g_ptr.h"
#include "shell/gtk/gtk_error_page.h"
#include "shell/gtk/gtk_policy.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/window.h"
#include "url/url.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <utility>

namespace korvid::shell::gtk {
namespace {

// The client's record of one web view's failures. Owned by the view; used on the loop's thread only.
struct Failures {
    Failures() = default;
    Failures(const Failures&) = delete;
    Failures& operator=(const Failures&) = delete;
    ~Failures() {
        if (retry_source != 0) {
            g_source_remove(retry_source);
        }
    }

    std::optional<policy::Rule> rule;
    CrashRecovery crashes;
    // The client's own tries of the error page shown, and the timer of the next one.
    AutomaticRetry retry;
    guint retry_source = 0;
    // The error page asked of the engine, until its load starts; then the page shown, until the next
    // load starts.
    std::optional<ErrorPage> requested;
    std::optional<ErrorPage> shown;
    // The current load failed: its end is not an answer to look at.
    bool failed = false;
    // Counts started loads, so an answer read later is matched with its own load.
    unsigned serial = 0;
    // A server error the window refused before its (empty) body, and its status, until its load fails.
    std::string empty_answer_address;
    unsigned empty_answer_status = 0;
    // The certificate check of the last load that failed on one.
    std::string checked_address;
    GTlsCertificateFlags certificate_errors{};
};

Failures& failures_of(WebKitWebView* view) {
    return *static_cast<Failures*>(g_object_get_data(G_OBJECT(view), "korvid-failures"));
}

bool page_allowed_for(const Failures& failures, const char* address) {
    if (address == nullptr || *address == '\0') {
        return false;
    }
    if (!failures.rule) {
        return true;
    }
    auto url = url::Url::parse(address);
    return url && failures.rule->window_shows(*url);
}

void show(WebKitWebView* view, Failures& failures, ErrorPage page) {
    const std::string html = error_page_html(page);
    const std::string address = page.address;
    failures.requested = std::move(page);
    // Without a base address the page is about:blank to itself: no access to the service's origin.
    // The engine keeps the failed address as the entry's own, which its reload loads again.
    webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
}

// The kind of page for a failed load, or none where the engine's own handling stays: cancelled loads,
// policy decisions (downloads, refused addresses) and the like are no failures of the network.
std::optional<FailureKind> kind_of(const GError* error, bool certificate_checked) {
    if (error->domain == G_RESOLVER_ERROR) {
        return FailureKind::name_not_found;
    }
    if (error->domain == G_TLS_ERROR) {
        return certificate_checked || error->code == G_TLS_ERROR_BAD_CERTIFICATE
                   ? FailureKind::untrusted_certificate
                   : FailureKind::insecure_connection;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return std::nullopt;
        case G_IO_ERROR_TIMED_OUT:
            return FailureKind::timed_out;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return FailureKind::name_not_found;
        default:
            return FailureKind::connection;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        if (error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED) {
            return FailureKind::connection;
        }
        return std::nullopt;
    }
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
        error->domain == WEBKIT_MEDIA_ERROR) {
        return std::nullopt;
    }
    // The network library's own failures (a redirect loop, an answer it cannot read).
    return FailureKind::load_failed;
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* view, char* failing_uri, GTlsCertificate*,
                                        GTlsCertificateFlags errors, gpointer) {
    // Never an exception for the certificate: the load fails, and load-failed follows.
    auto& failures = failures_of(view);
    failures.checked_address = failing_uri != nullptr ? failing_uri : "";
    failures.certificate_errors = errors;
    return FALSE;
}

} // namespace

// An empty server error whose length the headers give is refused before the engine shows it: the load
// then fails, and the error page takes the failed load's place in the history, as for any failure.
// (One whose length is not known is caught once it has loaded; see check_answer.)
bool refuse_empty_server_error(WebKitWebView* view, WebKitPolicyDecision* decision) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
        return false;
    }
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const unsigned status = webkit_uri_response_get_status_code(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!is_server_error(status) || headers == nullptr ||
        soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
        !is_empty_server_error(status,
                               static_cast<std::size_t>(soup_message_headers_get_content_length(headers)))) {
        return false;
    }
    auto* failures = static_cast<Failures*>(g_object_get_data(G_OBJECT(view), "korvid-failures"));
    const char* address = webkit_uri_response_get_uri(response);
    if (failures == nullptr || !page_allowed_for(*failures, address)) {
        return false;
    }
    failures->empty_answer_address = address;
    failures->empty_answer_status = status;
    webkit_policy_decision_ignore(decision);
    return true;
}

bool error_pages_load_failed(WebKitWebView* view, const char* failing_uri, GError* error) {
    auto& failures = failures_of(view);
    failures.failed = true;
    if (error != nullptr &&
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
        failing_uri != nullptr && !failures.empty_answer_address.empty() &&
        failures.empty_answer_address == failing_uri) {
        const unsigned status = std::exchange(failures.empty_answer_status, 0);
        failures.empty_answer_address.clear();
        show(view, failures, ErrorPage{FailureKind::server_error, failing_uri, "", {}, status});
        return true;
    }
    const bool checked = failing_uri != nullptr && failures.checked_address == failing_uri;
    const auto kind = error != nullptr ? kind_of(error, checked) : std::nullopt;
    if (!kind || !page_allowed_for(failures, failing_uri)) {
        return false;
    }
    ErrorPage page{*kind, failing_uri, error->message != nullptr ? error->message : "", {}, 0};
    if (*kind == FailureKind::untrusted_certificate && checked) {
        page.reasons = certificate_reasons(failures.certificate_errors);
    }
    failures.checked_address.clear();
    show(view, failures, std::move(page));
    return true;
}

namespace {

struct BodyCheck {
    g_ptr<WebKitWebView> view; // until the check ends
    unsigned serial;
    unsigned status;
    std::string address;
};

void on_body_read(GObject* resource, GAsyncResult* result, gpointer data) {
    const auto check = std::unique_ptr<BodyCheck>(static_cast<BodyCheck*>(data));
    const g_ptr<WebKitWebView>& view = check->view;
    gsize size = 0;
    GError* raw_error = nullptr;
    auto body = g_ptr<char>::adopt(reinterpret_cast<char*>(
        webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &size, &raw_error)));
    auto error = g_ptr<GError>::adopt(raw_error);
    // WebKit hands over an empty body as one NUL byte.
    if (body && size == 1 && body.get()[0] == '\0') {
        size = 0;
    }
    auto& failures = failures_of(view.get());
    // Only while the window still shows the answer that was read.
    if (!error && failures.serial == check->serial && is_empty_server_error(check->status, size)) {
        show(view.get(), failures,
             ErrorPage{FailureKind::server_error, check->address, "", {}, check->status});
    }
}

// A document has finished loading: a server error may have come without a page, which would leave the
// window blank. The page then comes after the blank answer in the history.
void check_answer(WebKitWebView* view, Failures& failures) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
    const char* address = webkit_web_view_get_uri(view);
    if (response == nullptr || !page_allowed_for(failures, address)) {
        return;
    }
    const unsigned status = webkit_uri_response_get_status_code(response);
    if (!is_server_error(status)) {
        return;
    }
    auto* check = new BodyCheck{g_ptr<WebKitWebView>::share(view), failures.serial, status, address};
    webkit_web_resource_get_data(resource, nullptr, on_body_read, check);
}

void cancel_retry(Failures& failures) {
    if (failures.retry_source != 0) {
        g_source_remove(failures.retry_source);
        failures.retry_source = 0;
    }
}

bool network_available() {
    return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE;
}

// The client's own try of its error page: the window's reload of the page's entry (reload_window), which
// loads the failed address again as a navigation of the window's own that the policy decides.
gboolean on_retry_due(gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(data);
    auto& failures = failures_of(view);
    failures.retry_source = 0;
    if (failures.retry.on_delay_over(network_available())) {
        reload_window(view);
    }
    return G_SOURCE_REMOVE;
}

// A load starts: the error page it shows (if it is one) is tried again after its delay; any other load
// ends what was pending.
void plan_retry(WebKitWebView* view, Failures& failures) {
    cancel_retry(failures);
    if (!failures.shown) {
        failures.retry.on_other_load();
        return;
    }
    if (const auto delay = failures.retry.on_error_page(failures.shown->kind, failures.shown->address)) {
        failures.retry_source = g_timeout_add(static_cast<guint>(delay->count()), on_retry_due, view);
    }
}

// A document loaded that is no server error: the next failure is tried again soon.
void note_page_loaded(WebKitWebView* view, Failures& failures) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
    if (response == nullptr || !is_server_error(webkit_uri_response_get_status_code(response))) {
        failures.retry.on_page_loaded();
    }
}

} // namespace

void error_pages_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
    auto& failures = failures_of(view);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        ++failures.serial;
        failures.failed = false;
        failures.empty_answer_address.clear();
        failures.shown = std::exchange(failures.requested, std::nullopt);
        plan_retry(view, failures);
        break;
    case WEBKIT_LOAD_FINISHED:
        if (!failures.failed && !failures.shown) {
            note_page_loaded(view, failures);
            check_answer(view, failures);
        }
        break;
    default:
        break;
    }
}

void error_pages_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
    // Ended on purpose by the client (a page that stopped answering, reloaded by the user): no crash,
    // and whoever ended it loads the page again.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    auto& failures = failures_of(view);
    // A new web process starts with the next load; the reload loads the entry the window was on (an
    // error page's entry is the address that failed).
    if (failures.crashes.on_process_ended(CrashRecovery::Clock::now()) == CrashRecovery::Action::reload) {
        reload_window(view);
        return;
    }
    const char* address = webkit_web_view_get_uri(view);
    if (!page_allowed_for(failures, address)) {
        return;
    }
    const auto kind = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? FailureKind::page_out_of_memory
                                                                         : FailureKind::page_crashed;
    show(view, failures, ErrorPage{kind, address, "", {}, 0});
}

namespace {

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(data);
    auto& failures = failures_of(view);
    // Once per change: the monitor reports a change in several steps.
    if (!available || !failures.retry.on_network_returned()) {
        return;
    }
    cancel_retry(failures);
    reload_window(view);
}

} // namespace

void show_error_pages(WebKitWebView* view, std::optional<policy::Rule> rule) {
    auto* failures = new Failures{};
    failures->rule = std::move(rule);
    g_object_set_data_full(G_OBJECT(view), "korvid-failures", failures,
                           [](gpointer data) { delete static_cast<Failures*>(data); });
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors),
                     nullptr);
    // Disconnected with the view.
    g_signal_connect_object(g_network_monitor_get_default(), "network-changed",
                            G_CALLBACK(on_network_changed), view, GConnectFlags{});
}

} // namespace korvid::shell::gtk
