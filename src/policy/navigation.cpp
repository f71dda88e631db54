#include "policy/navigation.h"

namespace korvid::policy {
namespace {

// Documents a frame can show: the network's, and those a page makes itself.
bool frame_can_show(const url::Url& url) noexcept {
    const std::string_view scheme = url.scheme();
    if (scheme == "https" || scheme == "http" || scheme == "data" || scheme == "blob") {
        return true;
    }
    // An inline frame's document, and the empty one.
    return scheme == "about";
}

bool is_network(const url::Url& url) noexcept {
    return url.scheme() == "https" || url.scheme() == "http";
}

// The window's own navigation: the table every window follows.
Verdict for_window(const Rule& rule, const url::Url& url) noexcept {
    if (rule.window_shows(url)) {
        return Verdict::show;
    }
    return is_external_scheme(url.scheme()) ? Verdict::hand_off : Verdict::refuse;
}

// Addresses only another program opens: offered to the user who clicked, dropped otherwise.
Verdict for_other_program(const Facts& facts) noexcept {
    return facts.user_action ? Verdict::ask : Verdict::refuse;
}

Verdict at_start(const Rule& rule, const Facts& facts) noexcept {
    const url::Url& url = facts.url;
    switch (facts.whose) {
    case Whose::window:
        return for_window(rule, url);
    case Whose::frame:
        // Frames load what the service puts in them; nothing of theirs goes to the desktop unasked.
        if (frame_can_show(url)) {
            return Verdict::show;
        }
        return is_external_scheme(url.scheme()) ? for_other_program(facts) : Verdict::refuse;
    case Whose::unknown:
        break;
    }
    // Either the window's or a frame's. The window shows what it shows, whoever asks.
    if (rule.window_shows(url)) {
        return Verdict::show;
    }
    // A frame may load it: it goes on, and should it be the window's own load after all, its request is
    // stopped before it leaves, or its answer refused, and it is decided again then.
    if (is_network(url) || url.scheme() == "data" || url.scheme() == "blob" || url.href() == "about:srcdoc") {
        return Verdict::show;
    }
    // Nothing here is handed off without the user: what only another program opens is asked about.
    if (handler_for(url.scheme()) != Handler::none && handler_for(url.scheme()) != Handler::browser) {
        return for_other_program(facts);
    }
    // An empty document, or an address no window shows: had it been the window's, the window would be
    // left without its page.
    return Verdict::refuse;
}

// A later stage of the window's own top-level load.
Verdict later(const Rule& rule, const Facts& facts) noexcept {
    if (rule.window_shows(facts.url)) {
        return Verdict::show;
    }
    switch (facts.whose) {
    case Whose::window:
        return for_window(rule, facts.url);
    case Whose::unknown:
        // Started by something that could not be named: handed off only when the user asked for it.
        return is_external_scheme(facts.url.scheme()) && facts.user_action ? Verdict::hand_off
                                                                           : Verdict::refuse;
    case Whose::frame:
        // Taken for a frame's, and the engine says it is the window's: whatever said so is not believed
        // any further.
        return Verdict::refuse;
    }
    return Verdict::refuse;
}

} // namespace

Handler handler_for(std::string_view scheme) noexcept {
    switch (scheme.size()) {
    case 3:
        return scheme == "tel" ? Handler::phone : scheme == "sms" ? Handler::messages : Handler::none;
    case 4:
        return scheme == "http" ? Handler::browser : Handler::none;
    case 5:
        return scheme == "https" ? Handler::browser : Handler::none;
    case 6:
        return scheme == "mailto" ? Handler::mail : Handler::none;
    default:
        return Handler::none;
    }
}

bool is_external_scheme(std::string_view scheme) noexcept {
    return handler_for(scheme) != Handler::none;
}

bool Rule::window_shows(const url::Url& url) const noexcept {
    const auto host = url.host();
    return url.scheme() == "https" && host && *host == m_service_host;
}

Verdict Rule::decide(const Facts& facts) const noexcept {
    return facts.stage == Stage::start ? at_start(*this, facts) : later(*this, facts);
}

} // namespace korvid::policy
