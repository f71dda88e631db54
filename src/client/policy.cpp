/*
 * Turns navigation and popup requests into answers, passing some addresses to an opener on the
 * way. The two decide functions take the opener and the error writer as arguments; the make
 * functions bind them to the app's opener and standard error. The answer never depends on whether
 * the hand-off worked.
 */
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
            // Room for the prefix, the reason and the newline, which then reach the writer in one
            // call.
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

// The rule alone decides. A hand_off verdict is returned unchanged after the opener has been
// called, even if that call failed.
policy::Verdict decide_navigation(const policy::Facts& facts, const policy::Rule& rule,
                                  const HandOff& hand_off, const ErrorWriter& write_error) noexcept {
    const policy::Verdict verdict = rule.decide(facts);
    if (verdict == policy::Verdict::hand_off) {
        hand_off_and_report(facts.url.href(), texts::open_external_url_failed, hand_off, write_error);
    }
    return verdict;
}

shell::PopupAnswer decide_popup(url::Url url, shell::WindowFeatures features, const HandOff& hand_off,
                                const ErrorWriter& write_error) noexcept {
    // The features are never read; owning them here releases them with the URL.
    [[maybe_unused]] auto released = std::move(features);
    // Other schemes are denied with nothing opened and nothing reported.
    if (policy::is_external_scheme(url.scheme())) {
        hand_off_and_report(url.href(), texts::open_external_popup_failed, hand_off, write_error);
    }
    return shell::PopupAnswer::deny;
}

namespace {

HandOff opener_hand_off(shell::AppHandle app) {
    return [app](std::string_view url) { return app.opener().open_url(url); };
}

// Built on the first call and kept, so the returned reference stays valid after the hook returns.
const ErrorWriter& stderr_writer() {
    static const ErrorWriter writer = [](std::string_view line) { shell::write_stderr(line); };
    return writer;
}

} // namespace

shell::NavigationHook make_navigation_hook(shell::AppHandle app, policy::Rule rule) {
    // The hook owns its opener callback and its rule, so it can outlive this call.
    return [hand_off = opener_hand_off(app), rule = std::move(rule)](const policy::Facts& facts) {
        return decide_navigation(facts, rule, hand_off, stderr_writer());
    };
}

shell::PopupHook make_popup_hook(shell::AppHandle app) {
    return [hand_off = opener_hand_off(app)](url::Url url, shell::WindowFeatures features) {
        return decide_popup(std::move(url), std::move(features), hand_off, stderr_writer());
    };
}

} // namespace korvid::client
