// The one road from an engine's events to the hooks: what reaches the hook, and that every failure on
// the way refuses (navigations) or denies (new windows) without asking further.
#include "shell/engine_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvid::shell {
namespace {

// Both decision functions take an optional address, parse it and pass the result to a hook. The
// hooks in the table tests agree to everything and record what they were given, so a refusal there
// can come only from the decision function itself. A hook that is not set means yes, while a hook
// that throws means no.
struct NavigationCase {
    const char* name;
    std::optional<std::string> address;
    std::optional<std::string> hook_sees; // nullopt: the hook is not asked
    policy::Verdict expected;
};

class Navigation : public testing::TestWithParam<NavigationCase> {};

// One row supplies the address, and the context is the same for all rows. The hook must receive
// the four context values unchanged next to the parsed address.
TEST_P(Navigation, ReachesTheHookOnlyParsedWithItsFacts) {
    const auto& c = GetParam();
    std::vector<std::string> seen;
    const NavigationContext context{policy::Whose::frame, policy::Kind::redirect, true,
                                    policy::Stage::response};
    NavigationHook show_all = [&](const policy::Facts& facts) {
        seen.push_back(facts.url.href());
        EXPECT_EQ(facts.whose, context.whose);
        EXPECT_EQ(facts.kind, context.kind);
        EXPECT_EQ(facts.user_action, context.user_action);
        EXPECT_EQ(facts.stage, context.stage);
        return policy::Verdict::show;
    };
    EXPECT_EQ(decide_navigation(show_all, c.address, context), c.expected);
    // Comparing whole lists also checks the number of calls: one when the address parses, none
    // otherwise. A hook asked twice would fail here.
    EXPECT_EQ(seen, c.hook_sees ? std::vector<std::string>{*c.hook_sees} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Navigation,
                         testing::Values(NavigationCase{"parsed_and_asked", "HTTPS://App.Example/x y",
                                                        "https://app.example/x%20y", policy::Verdict::show},
                                         NavigationCase{"unreadable_address_refused", std::nullopt,
                                                        std::nullopt, policy::Verdict::refuse},
                                         NavigationCase{"unparsable_address_refused", "https://exa mple.org/",
                                                        std::nullopt, policy::Verdict::refuse},
                                         NavigationCase{"empty_address_refused", "", std::nullopt,
                                                        policy::Verdict::refuse}),
                         [](const auto& info) { return std::string(info.param.name); });

// As in NavigationCase, an empty hook_sees means that the hook must not be called.
struct PopupCase {
    const char* name;
    std::optional<std::string> address;
    std::optional<std::string> hook_sees;
    PopupAnswer expected;
};

class NewWindow : public testing::TestWithParam<PopupCase> {};

TEST_P(NewWindow, ReachesTheHookOnlyParsed) {
    const auto& c = GetParam();
    std::vector<std::string> seen;
    // Agrees to every window, so a deny in the table shows that the address was stopped before the
    // hook.
    PopupHook allow = [&](url::Url url, WindowFeatures) {
        seen.push_back(url.href());
        return PopupAnswer::allow;
    };
    EXPECT_EQ(decide_new_window(allow, c.address, {}), c.expected);
    EXPECT_EQ(seen, c.hook_sees ? std::vector<std::string>{*c.hook_sees} : std::vector<std::string>{});
}

// An empty address and an unreadable one are different cases here: "" reaches the hook as
// about:blank, nullopt is denied. For navigations both are refused. The mailto row shows that the
// scheme is left to the hook, and the last address fails to parse because its bracket is never
// closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewWindow,
    testing::Values(PopupCase{"parsed_and_asked", "mailto:a@example.org", "mailto:a@example.org",
                              PopupAnswer::allow},
                    // window.open() without an address: the window it asks for would show about:blank.
                    PopupCase{"no_address_is_about_blank", "", "about:blank", PopupAnswer::allow},
                    PopupCase{"unreadable_address_denied", std::nullopt, std::nullopt, PopupAnswer::deny},
                    PopupCase{"unparsable_address_denied", "http://[::1/", std::nullopt, PopupAnswer::deny}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineEvents, WithoutHooksTheEnginesDefaultsHold) {
    // The address is nullopt, which is refused when a hook is set. Getting show here means that
    // the missing hook is noticed before the address is looked at.
    EXPECT_EQ(decide_navigation(NavigationHook{}, std::nullopt, {}), policy::Verdict::show);
    EXPECT_EQ(decide_new_window(PopupHook{}, std::nullopt, {}), PopupAnswer::allow);
}

TEST(EngineEvents, AHookThatThrowsRefusesAndDenies) {
    // The int is there because it does not derive from std::exception: a handler for that type
    // alone would let it through.
    const std::vector<std::function<void()>> throws = {
        [] { throw std::bad_alloc(); },
        [] { throw std::runtime_error("no"); },
        [] { throw 42; },
    };
    for (const auto& raise : throws) {
        NavigationHook navigation = [&](const policy::Facts&) -> policy::Verdict {
            raise();
            // Not reached, since raise always throws, but the lambda needs a return value. Being
            // the permissive answer, it would also fail the test if the exception got lost.
            return policy::Verdict::show;
        };
        PopupHook popup = [&](url::Url, WindowFeatures) -> PopupAnswer {
            raise();
            return PopupAnswer::allow;
        };
        // The address parses, so the refusal comes from the exception and not from a bad address.
        EXPECT_EQ(decide_navigation(navigation, "https://app.example/", {}), policy::Verdict::refuse);
        EXPECT_EQ(decide_new_window(popup, "https://app.example/", {}), PopupAnswer::deny);
    }
}

} // namespace
} // namespace korvid::shell
