#include "client/policy.h"

#include "client/texts.h"

#include <utility>

namespace korvid::client {
namespace {

// A failed hand-off is reported and otherwise ignored: nothing here may change the decision, so every
// failure of the report itself (allocation, a throwing writer) is swallowed.
void hand_off_and_report(std::string_view href, std::string_view prefix, const HandOff& hand_off,
                         const ErrorWriter& write_error) noexcept {
    try {
        auto error = hand_off(href);
        if (error) {
            std::string line;
            line.reserve(prefix.size() + error->message.size() + 1);
            line += prefix;
            line += error->message;
            line += '\n';
            write_error(line);
        }
    } catch (...) {
    }
}

} // namespace

bool is_external_scheme(std::string_view scheme) noexcept {
    switch (scheme.size()) {
    case 3:
        return scheme == "tel" || scheme == "sms";
    case 4:
        return scheme == "http";
    case 5:
        return scheme == "https";
    case 6:
        return scheme == "mailto";
    default:
        return false;
    }
}

bool is_external_scheme(const url::Url& url) noexcept {
    return is_external_scheme(url.scheme());
}

shell::NavigationDecision decide_navigation(const url::Url& url, std::string_view service_host,
                                            const HandOff& hand_off,
                                            const ErrorWriter& write_error) noexcept {
    if (shell::is_https_on(url, service_host)) {
        return shell::NavigationDecision::allow;
    }
    if (is_external_scheme(url)) {
        hand_off_and_report(url.href(), texts::open_external_url_failed, hand_off, write_error);
    }
    return shell::NavigationDecision::refuse;
}

shell::PopupAnswer decide_popup(url::Url url, shell::WindowFeatures features, const HandOff& hand_off,
                                const ErrorWriter& write_error) noexcept {
    // The features are never read; owning them here releases them with the URL.
    [[maybe_unused]] auto released = std::move(features);
    if (is_external_scheme(url)) {
        hand_off_and_report(url.href(), texts::open_external_popup_failed, hand_off, write_error);
    }
    return shell::PopupAnswer::deny;
}

namespace {

HandOff opener_hand_off(shell::AppHandle app) {
    return [app](std::string_view url) { return app.opener().open_url(url); };
}

const ErrorWriter& stderr_writer() {
    static const ErrorWriter writer = [](std::string_view line) { shell::write_stderr(line); };
    return writer;
}

} // namespace

shell::NavigationHook make_navigation_hook(shell::AppHandle app, std::string service_host) {
    return [hand_off = opener_hand_off(app), host = std::move(service_host)](const url::Url& url) {
        return decide_navigation(url, host, hand_off, stderr_writer());
    };
}

shell::PopupHook make_popup_hook(shell::AppHandle app) {
    return [hand_off = opener_hand_off(app)](url::Url url, shell::WindowFeatures features) {
        return decide_popup(std::move(url), std::move(features), hand_off, stderr_writer());
    };
}

} // namespace korvid::client
