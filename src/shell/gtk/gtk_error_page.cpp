// The error page is a document of its own, shown in place of the failed address as about:blank with an
// opaque origin: it reads nothing of the service's, and takes nothing of the failure from the network.
#include "shell/gtk/gtk_error_page.h"

#include "shell/gtk/gtk_texts.h"
#include "url/url.h"

namespace korvid::shell::gtk {
namespace {

// Builds the error page as one string, with every text and address going through html_escaped and
// only the constant style and script going in raw. error_page_html picks the heading, text and
// button by failure kind, then appends the optional parts that the page data calls for.
// certificate_reasons is a separate step for the caller, who stores its result in the page's
// reasons before asking for the HTML. The functions share no mutable state, so the same page data
// gives the same document.
std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is looked at once, so the ampersand of an entity just written is not
    // escaped again: the three characters a&b become seven.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Quotes matter because the address also goes into a double-quoted attribute, which a bare
        // quote would end early.
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// These are views that own nothing, so what they point at must outlive the building of the page.
struct Wording {
    std::string_view heading;
    std::string_view text;
    std::string_view button;
};

Wording wording(FailureKind kind) {
    switch (kind) {
    case FailureKind::connection:
        return {texts::connection_heading, texts::connection_text, texts::retry_button};
    case FailureKind::name_not_found:
        return {texts::name_not_found_heading, texts::name_not_found_text, texts::retry_button};
    case FailureKind::timed_out:
        return {texts::timed_out_heading, texts::timed_out_text, texts::retry_button};
    case FailureKind::untrusted_certificate:
        return {texts::untrusted_certificate_heading, texts::untrusted_certificate_text, texts::retry_button};
    case FailureKind::insecure_connection:
        return {texts::insecure_connection_heading, texts::insecure_connection_text, texts::retry_button};
    case FailureKind::server_error:
        return {texts::server_error_heading, texts::server_error_text, texts::retry_button};
    case FailureKind::load_failed:
        return {texts::load_failed_heading, texts::load_failed_text, texts::retry_button};
    case FailureKind::page_crashed:
        return {texts::page_crashed_heading, texts::page_crashed_text, texts::reload_button};
    case FailureKind::page_out_of_memory:
        // Shares the heading of a crash; only the text tells the two apart.
        return {texts::page_crashed_heading, texts::page_out_of_memory_text, texts::reload_button};
    }
    // Reached only by a value that matches no case; the page then still has words to show.
    return {texts::load_failed_heading, texts::load_failed_text, texts::retry_button};
}

// The button's colour is the one thing on the page with it, so a person (or a test) finds it at a glance.
constexpr std::string_view page_style =
    ":root{color-scheme:light dark;font-family:system-ui,sans-serif}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center}"
    "main{max-width:36em;padding:2em}"
    "h1{font-size:1.6em;font-weight:600;margin:0 0 .8em}"
    "p,li{line-height:1.5}"
    ".address,.details,.hint{opacity:.75;font-size:.9em;overflow-wrap:anywhere}"
    "button{margin:1em 0;font:inherit;font-weight:600;padding:.6em 2em;border:0;border-radius:6px;"
    "background:#1c71d8;color:#fff;cursor:pointer}"
    "button:focus-visible{outline:3px solid #99c1f1;outline-offset:2px}";

// Loads the failed address again: a navigation of the window, decided by the policy like any other.
// The address is read from the button itself, where it stands HTML-escaped.
constexpr std::string_view page_script =
    "const retry = document.getElementById('retry');"
    "retry.addEventListener('click', () => location.replace(retry.dataset.address));";

// Where the failed address goes: its host, or the whole address when it has none.
std::string host_of(const std::string& address) {
    auto url = url::Url::parse(address);
    if (url) {
        if (auto host = url->host()) {
            // Copied into a string of its own, because the parsed address ends with this function.
            return std::string(*host);
        }
    }
    return address;
}

} // namespace

// The argument is a set of bits, and the texts come out in table order: expired together with
// unknown authority gives the authority first, then the expiry.
std::vector<std::string_view> certificate_reasons(GTlsCertificateFlags errors) {
    struct Reason {
        GTlsCertificateFlags flag;
        std::string_view text;
    };
    static constexpr Reason table[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, texts::certificate_unknown_authority},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, texts::certificate_wrong_name},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, texts::certificate_not_yet_valid},
        {G_TLS_CERTIFICATE_EXPIRED, texts::certificate_expired},
        {G_TLS_CERTIFICATE_REVOKED, texts::certificate_revoked},
        {G_TLS_CERTIFICATE_INSECURE, texts::certificate_insecure},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, texts::certificate_unchecked},
    };
    std::vector<std::string_view> reasons;
    for (const auto& reason : table) {
        if ((errors & reason.flag) != 0) {
            reasons.push_back(reason.text);
        }
    }
    // No bit of the table was set, as with zero: the result still holds one reason, so it is never
    // empty.
    if (reasons.empty()) {
        reasons.push_back(texts::certificate_unchecked);
    }
    return reasons;
}

std::string error_page_html(const ErrorPage& page) {
    const Wording words = wording(page.kind);
    const std::string host = html_escaped(host_of(page.address));
    // The wording is escaped before the host is filled in, and the host is already escaped;
    // escaping the filled text instead would escape the host twice.
    std::string text = texts::filled(html_escaped(words.text), "host", host);
    // Decimal digits need no escaping.
    text = texts::filled(text, "status", std::to_string(page.status));
    std::string html;
    html += "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
    html += html_escaped(texts::error_page_title);
    html += "</title><style>";
    html += page_style;
    html += "</style></head><body><main><h1>";
    html += html_escaped(words.heading);
    html += "</h1><p>";
    html += text;
    html += "</p>";
    if (!page.reasons.empty()) {
        html += "<ul>";
        for (const auto reason : page.reasons) {
            html += "<li>" + html_escaped(reason) + "</li>";
        }
        html += "</ul>";
    }
    // The parser decodes the entities in the attribute, so the script reads back the exact
    // address: one with a=1&b=2 returns unchanged.
    html +=
        "<button id=\"retry\" type=\"button\" autofocus data-address=\"" + html_escaped(page.address) + "\">";
    html += html_escaped(words.button);
    html += "</button>";
    if (retries_by_itself(page.kind)) {
        html += "<p class=\"hint\">" + html_escaped(texts::retried_by_itself) + "</p>";
    }
    html += "<p class=\"address\">" + html_escaped(texts::address_label) + " " + html_escaped(page.address) +
            "</p>";
    // Server errors and crashes come with no detail, and then the label is left out too.
    if (!page.detail.empty()) {
        html += "<p class=\"details\">" + html_escaped(texts::details_label) + " " +
                html_escaped(page.detail) + "</p>";
    }
    html += "</main><script>";
    // Placed after the button, since it looks the button up as soon as it runs. Entities are not
    // decoded inside a script, so it goes in unescaped and must not contain its own closing tag.
    html += page_script;
    html += "</script></body></html>";
    return html;
}

} // namespace korvid::shell::gtk
