#include "shell/engine_events.h"

#include <string>
#include <utility>

namespace korvid::shell {

policy::Verdict decide_navigation(const NavigationHook& hook, std::optional<std::string_view> address,
                                  const NavigationContext& context) noexcept {
    if (!hook) {
        return policy::Verdict::show;
    }
    try {
        if (!address) {
            return policy::Verdict::refuse;
        }
        auto url = url::Url::parse(*address);
        if (!url) {
            // NOTE: an address the shell cannot parse never reaches the hook, and the window does not
            // go there: it shows only what the policy allowed, whatever the engine and our parser
            // disagree on.
            return policy::Verdict::refuse;
        }
        return hook(policy::Facts{*url, context.whose, context.kind, context.user_action, context.stage});
    } catch (...) {
        // No exception may unwind into an engine; a navigation that could not be decided does not start.
        return policy::Verdict::refuse;
    }
}

PopupAnswer decide_new_window(const PopupHook& hook, std::optional<std::string_view> address,
                              WindowFeatures features) noexcept {
    if (!hook) {
        return PopupAnswer::allow;
    }
    try {
        if (!address) {
            return PopupAnswer::deny;
        }
        auto url = url::Url::parse(address->empty() ? std::string_view("about:blank") : *address);
        if (!url) {
            return PopupAnswer::deny;
        }
        return hook(std::move(url).value(), features);
    } catch (...) {
        return PopupAnswer::deny;
    }
}

} // namespace korvid::shell
