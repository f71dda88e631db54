// The link and popup policy, with both service hosts: what is shown, what is handed to the operating
// system (its exact serialisation), what is written to standard error, and what is refused outright.
#include "client/policy.h"
#include "shell/shell.h"
#include "shell/testing/backend.h"
#include "shell/testing/opener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using korvid::Error;
using korvid::client::decide_navigation;
using korvid::client::decide_popup;
using korvid::policy::Facts;
using korvid::policy::Rule;
using korvid::policy::Verdict;
using korvid::shell::PopupAnswer;
using korvid::url::Url;

// The build supplies both hosts. The table functions below take them as arguments instead of
// reading these constants, so the same rows can be checked with either host in the service role.
const std::string production_host = KORVID_TEST_PRODUCTION_HOST;
const std::string development_host = KORVID_TEST_DEVELOPMENT_HOST;

// A hand-off and a standard-error writer that remember what they were given.
struct Recorder {
    // Holds each address in the order it was handed over, including those whose hand-off was then
    // made to fail.
    std::vector<std::string> handed_off;
    std::vector<std::string> written;
    // When set, a hand-off is still recorded but answers with an error carrying this text. When
    // empty, it answers std::nullopt, which stands for success.
    std::optional<std::string> fail_with;

    // The callable captures this, so the Recorder must stay alive and in place for as long as the
    // callable is in use.
    korvid::client::HandOff hand_off() {
        return [this](std::string_view url) -> std::optional<Error> {
            // Recording comes before the failure check. That lets the table test expect the same
            // list of addresses whether hand-offs succeed or fail.
            handed_off.emplace_back(url);
            if (fail_with) {
                return Error{*fail_with};
            }
            return std::nullopt;
        };
    }
    // Each call adds one element, so comparing the list also checks that a report arrives in a
    // single write with its newline. The text is copied because a string_view does not own it.
    korvid::client::ErrorWriter writer() {
        return [this](std::string_view line) { written.emplace_back(line); };
    }
};

// Throws instead of returning an empty result, so a mistyped test address fails the test with the
// input named and is not mistaken for a policy answer.
Url parse(const std::string& input) {
    auto url = Url::parse(input);
    if (!url) {
        throw std::runtime_error("test input does not parse: " + input);
    }
    return std::move(url).value();
}

// The window's own navigation, as it starts: what the table below is written for.
Facts window_start(const Url& url) {
    // The callers use the result while the Url still exists: they either name the Url or build
    // both within one full expression. Keep to that when adding a test.
    return Facts{url, korvid::policy::Whose::window, korvid::policy::Kind::link, false,
                 korvid::policy::Stage::start};
}

std::string upper(std::string text) {
    // The parameter is unsigned char because std::toupper has undefined behaviour for negative
    // values, which a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// One address and its expected outcome. In the navigation table, true means shown, false with an
// href means handed off, and false without an href means refused.
struct Case {
    std::string input;
    bool allowed_or_handed;          // navigation: allowed; popup: handed off
    std::optional<std::string> href; // the serialisation handed off, if any
};

// H: the service host the hook holds; O: the other service host.
std::vector<Case> navigation_cases(const std::string& h, const std::string& o) {
    return {
        {"https://" + h + "/login", true, std::nullopt},
        {"https://" + h, true, std::nullopt},
        {"https://" + h + "/a/b?q=1&r=2#frag", true, std::nullopt},
        {"https://" + h + ":8443/path", true, std::nullopt},
        {"https://" + h + ":443/", true, std::nullopt},
        {"https://user:secret@" + h + "/", true, std::nullopt},
        {"https://user@" + h + ":1/x", true, std::nullopt},
        {"HTTPS://" + upper(h) + "/Path", true, std::nullopt},
        {"http://" + h + "/", false, "http://" + h + "/"},
        {"http://" + h + ":443/login", false, "http://" + h + ":443/login"},
        {"https://www." + h + "/", false, "https://www." + h + "/"},
        {"https://" + h + "./", false, "https://" + h + "./"},
        {"https://127.0.0.1/", false, "https://127.0.0.1/"},
        {"https://[::1]/", false, "https://[::1]/"},
        {"https://" + o + "/login", false, "https://" + o + "/login"},
        {"http://" + o + "/", false, "http://" + o + "/"},
        {"https://" + h + ".example.com/", false, "https://" + h + ".example.com/"},
        {"https://x" + h + "/", false, "https://x" + h + "/"},
        {"https://example.com/doc?q=1#x", false, "https://example.com/doc?q=1#x"},
        {"HTTP://Example.COM:80/a b", false, "http://example.com/a%20b"},
        {"https://EXAMPLE.com:443/a?b#c", false, "https://example.com/a?b#c"},
        {"mailto:Someone@Example.com?subject=Hi", false, "mailto:Someone@Example.com?subject=Hi"},
        {"tel:+1-555-0100", false, "tel:+1-555-0100"},
        {"sms:+15550100?body=hello", false, "sms:+15550100?body=hello"},
        {"SMS:+15550100", false, "sms:+15550100"},
        {"about:blank", false, std::nullopt},
        {"data:text/html,hi", false, std::nullopt},
        {"blob:https://" + h + "/0b6b0c1e", false, std::nullopt},
        {"file:///etc/passwd", false, std::nullopt},
        {"ftp://" + h + "/", false, std::nullopt},
        {"ws://" + h + "/", false, std::nullopt},
        {"wss://" + h + "/", false, std::nullopt},
        {"javascript:alert(1)", false, std::nullopt},
        {"korvid://localhost/index.html", false, std::nullopt},
        {"httpss://" + h + "/", false, std::nullopt},
        {"mailtox:someone", false, std::nullopt},
        {"te:1", false, std::nullopt},
    };
}

std::vector<Case> popup_cases(const std::string& h, const std::string& o) {
    // No popup is shown, so even https on the held host is handed off here, while the navigation
    // table shows it. Schemes outside the external ones are denied with nothing handed off.
    return {
        {"https://" + h + "/login", true, "https://" + h + "/login"},
        {"https://" + h + ":8443/x?y#z", true, "https://" + h + ":8443/x?y#z"},
        {"http://" + h + "/", true, "http://" + h + "/"},
        {"https://" + o + "/", true, "https://" + o + "/"},
        {"https://example.com/doc", true, "https://example.com/doc"},
        {"HTTP://Example.COM:80/a b", true, "http://example.com/a%20b"},
        {"mailto:someone@example.com", true, "mailto:someone@example.com"},
        {"tel:+15550100", true, "tel:+15550100"},
        {"sms:+15550100", true, "sms:+15550100"},
        {"about:blank", false, std::nullopt},
        {"data:text/plain,x", false, std::nullopt},
        {"file:///C:/Windows/", false, std::nullopt},
        {"ftp://example.com/", false, std::nullopt},
        {"javascript:void(0)", false, std::nullopt},
        {"korvid://localhost/", false, std::nullopt},
    };
}

TEST(ExternalScheme, ExactlyTheFiveSchemes) {
    // Matching is exact and case-sensitive. "TEL" is false here although the address
    // "SMS:+15550100" is handed off, because parsing has already lower-cased the scheme by then.
    // The "tel\0" row needs its explicit length of 4: without it the string would end at the NUL
    // and equal "tel", which is expected to be true.
    const std::pair<std::string, bool> cases[] = {
        {"tel", true},         {"sms", true},       {"http", true},   {"https", true},
        {"mailto", true},      {"", false},         {"t", false},     {"te", false},
        {"tell", false},       {"TEL", false},      {"Sms", false},   {"smss", false},
        {"htt", false},        {"httpx", false},    {"HTTPS", false}, {"mailt", false},
        {"mailtoo", false},    {"ftp", false},      {"ws", false},    {"wss", false},
        {"file", false},       {"data", false},     {"blob", false},  {"about", false},
        {"javascript", false}, {"https ", false},   {"http:", false}, {std::string("tel\0", 4), false},
        {"callto", false},     {"facetime", false},
    };
    for (const auto& [scheme, expected] : cases) {
        // The quotes in the message make the empty scheme and the one with a trailing space
        // visible when a case fails.
        EXPECT_EQ(korvid::policy::is_external_scheme(scheme), expected) << '"' << scheme << '"';
    }
}

// The two decisions the table above is written for: what each answers for an address, the failure
// its hand-off is made to give, and the report that failure leaves on standard error.
enum class Decision { navigation, popup };

struct DecisionFacts {
    // A pointer to the table function and not a finished table, because the hosts are known only
    // once the test has read its parameters.
    std::vector<Case> (*cases)(const std::string& h, const std::string& o);
    std::string hand_off_failure;
    // The complete text expected in one write, including the prefix of the decision and the final
    // newline.
    std::string report;
};

DecisionFacts facts(Decision decision) {
    // Any value other than navigation falls through to the popup facts, so a further decision
    // would need a branch of its own.
    if (decision == Decision::navigation) {
        return {navigation_cases, "Operation not supported",
                "Failed to open external URL: Operation not supported\n"};
    }
    const std::string failure =
        "No application is associated with the specified file for this operation. (os error 1155)";
    // The report is assembled from the same string the hand-off fails with, so the two cannot
    // drift apart. The string is copied into the second member because the third still reads it.
    return {popup_cases, failure, "Failed to open external popup: " + failure + "\n"};
}

// Parameters: the hook holds the development host (or the production one); which decision; whether
// every hand-off fails.
class PolicyTable : public ::testing::TestWithParam<std::tuple<bool, Decision, bool>> {};

// Runs 2 x 2 x 2 = 8 times, each time over a whole table. Every row is checked for three things:
// the answer, the addresses handed off and the text written.
TEST_P(PolicyTable, EveryAddressIsShownHandedOffOrRefusedAsTheTableSays) {
    const auto [development, decision, failing] = GetParam();
    const std::string host = development ? development_host : production_host;
    // The two hosts swap roles together. With the development host held, the production login
    // address must be handed off, which shows that the rule follows the host it is given.
    const std::string other = development ? production_host : development_host;
    const DecisionFacts expected = facts(decision);
    for (const auto& c : expected.cases(host, other)) {
        // A fresh recorder for each row keeps the lists free of earlier calls, so an unexpected
        // hand-off or report is pinned to the address that caused it.
        Recorder recorder;
        if (failing) {
            recorder.fail_with = expected.hand_off_failure;
        }
        if (decision == Decision::navigation) {
            const Url url = parse(c.input);
            // The expected verdict does not look at the failing flag: an address whose hand-off
            // fails is still answered with hand_off and is not shown instead.
            EXPECT_EQ(
                decide_navigation(window_start(url), Rule(host), recorder.hand_off(), recorder.writer()),
                c.allowed_or_handed ? Verdict::show
                : c.href            ? Verdict::hand_off
                                    : Verdict::refuse)
                << c.input;
        } else {
            // Popups are always denied, whatever the page asked for its window.
            EXPECT_EQ(decide_popup(parse(c.input), korvid::shell::WindowFeatures{10, 20, 300, 400},
                                   recorder.hand_off(), recorder.writer()),
                      PopupAnswer::deny)
                << c.input;
        }
        // Comparing whole lists catches a second hand-off of the same address as well as a missing
        // one.
        EXPECT_EQ(recorder.handed_off,
                  c.href ? std::vector<std::string>{*c.href} : std::vector<std::string>{})
            << c.input;
        // A report is due only when a hand-off was attempted and failed. With failing set,
        // "tel:+1-555-0100" leaves one line, while "about:blank" leaves none because it never
        // reaches the hand-off.
        EXPECT_EQ(recorder.written,
                  failing && c.href ? std::vector<std::string>{expected.report} : std::vector<std::string>{})
            << c.input;
    }
}

INSTANTIATE_TEST_SUITE_P(BothServiceHosts, PolicyTable,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Decision::navigation, Decision::popup),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             // GoogleTest needs a unique name made of letters, digits and
                             // underscores for each combination. For example, (true, popup, true)
                             // gives "development_popup_failing_hand_off". The parentheses matter
                             // because + binds more tightly than the conditional operator.
                             return std::string(std::get<0>(info.param) ? "development" : "production") +
                                    (std::get<1>(info.param) == Decision::navigation ? "_navigation"
                                                                                     : "_popup") +
                                    (std::get<2>(info.param) ? "_failing_hand_off" : "");
                         });

TEST(Policy, TheSameAddressTwiceIsHandedOffTwice) {
    Recorder recorder;
    for (int i = 0; i < 2; ++i) {
        const Url url = parse("mailto:a@b.c");
        EXPECT_EQ(decide_navigation(window_start(url), Rule(production_host), recorder.hand_off(),
                                    recorder.writer()),
                  Verdict::hand_off);
        EXPECT_EQ(decide_popup(parse("mailto:a@b.c"), {}, recorder.hand_off(), recorder.writer()),
                  PopupAnswer::deny);
    }
    // Two rounds with one navigation and one popup each give 2 x 2 = 4. Any merging of repeated
    // addresses would make this smaller.
    EXPECT_EQ(recorder.handed_off.size(), 4u);
}

TEST(Policy, AFailingWriterChangesNoDecision) {
    // Returning an error forces a report, which then reaches the throwing writer, so both failures
    // occur within one decision. The exception must not escape to the caller.
    auto failing_hand_off = [](std::string_view) -> std::optional<Error> { return Error{"refused"}; };
    auto throwing_writer = [](std::string_view) { throw std::runtime_error("standard error is gone"); };
    const Url away = parse("https://example.com/");
    const Url home = parse("https://" + production_host + "/");
    EXPECT_EQ(decide_navigation(window_start(away), Rule(production_host), failing_hand_off, throwing_writer),
              Verdict::hand_off);
    // The held host is shown without a hand-off, so neither of the failing callables has a part in
    // this answer.
    EXPECT_EQ(decide_navigation(window_start(home), Rule(production_host), failing_hand_off, throwing_writer),
              Verdict::show);
    EXPECT_EQ(decide_popup(parse("https://example.com/"), {}, failing_hand_off, throwing_writer),
              PopupAnswer::deny);
}

TEST(Policy, AThrowingHandOffChangesNoDecision) {
    // The return type is spelled out because a body that only throws would otherwise be deduced to
    // return void, which does not fit a hand-off.
    auto throwing_hand_off = [](std::string_view) -> std::optional<Error> { throw std::bad_alloc(); };
    std::vector<std::string> written;
    auto writer = [&](std::string_view line) { written.emplace_back(line); };
    const Url tel = parse("tel:1");
    EXPECT_EQ(decide_navigation(window_start(tel), Rule(production_host), throwing_hand_off, writer),
              Verdict::hand_off);
    EXPECT_EQ(decide_popup(parse("tel:1"), {}, throwing_hand_off, writer), PopupAnswer::deny);
    // Only an error that the hand-off returns leads to a report. An exception is absorbed without
    // a line, and the answers stay the same.
    EXPECT_TRUE(written.empty());
}

// The hooks as attached: they reach the registered opener through their application handle.
struct HookFixture : ::testing::Test {
    // Declared before app because members are initialised in declaration order and app is
    // constructed from it. Destruction runs in reverse, so the backend also outlives app.
    korvid::shell::Backend backend;
    korvid::shell::App app{korvid::config::make_config(korvid::config::prepare_assets()),
                           korvid::opener::Opener{}, backend};
    // The opener's test records and planned failures live outside the fixture. Clearing them
    // before and after each test keeps one test's hand-offs from being counted in another.
    void SetUp() override { korvid::opener::testing::reset(); }
    void TearDown() override { korvid::opener::testing::reset(); }
};

using Hooks = HookFixture;

TEST_F(Hooks, NavigationHookHandsOffThroughTheOpenerAndWritesToStandardError) {
    auto hook = korvid::client::make_navigation_hook(app.handle(), Rule(production_host));
    // The failure is tied to this one address, so the hand-off to the development host below still
    // succeeds and the two results can be told apart.
    korvid::opener::testing::fail_hand_off("sms:+1", "Operation not supported");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hook(window_start(parse("https://" + production_host + "/x"))), Verdict::show);
    EXPECT_EQ(hook(window_start(parse("https://" + development_host + "/x"))), Verdict::hand_off);
    EXPECT_EQ(hook(window_start(parse("sms:+1"))), Verdict::hand_off);
    EXPECT_EQ(hook(window_start(parse("about:blank"))), Verdict::refuse);
    // A frame's navigation is never handed off by the hook: the user is asked, or it is dropped.
    const Url mail = parse("mailto:x@y.z");
    // The same kind of address in the window itself would be handed off. Here it must add no
    // entry, which the count of two below confirms.
    EXPECT_EQ(hook(Facts{mail, korvid::policy::Whose::frame, korvid::policy::Kind::link, true,
                         korvid::policy::Stage::start}),
              Verdict::ask);
    // Ends the capture begun before the hook calls. Only the sms failure may have written; the
    // shown, refused and asked addresses stay silent.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to open external URL: Operation not supported\n");
    const auto& handed = korvid::opener::testing::hand_offs();
    // A fatal check, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].url, "https://" + development_host + "/x");
    EXPECT_FALSE(handed[0].result);
    EXPECT_EQ(handed[1].url, "sms:+1");
    EXPECT_EQ(handed[1].result, Error{"Operation not supported"});
}

TEST_F(Hooks, PopupHookHandsOffThroughTheOpenerAndWritesToStandardError) {
    // Unlike the navigation hook it takes no rule, since a popup to the service host is treated
    // like any other web address.
    auto hook = korvid::client::make_popup_hook(app.handle());
    korvid::opener::testing::fail_hand_off("https://" + production_host + "/",
                                           "Access is denied. (os error 5)");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hook(parse("https://" + production_host + "/"), {}), PopupAnswer::deny);
    EXPECT_EQ(hook(parse("about:blank"), {}), PopupAnswer::deny);
    EXPECT_EQ(hook(parse("mailto:x@y.z"), {}), PopupAnswer::deny);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to open external popup: Access is denied. (os error 5)\n");
    const auto& handed = korvid::opener::testing::hand_offs();
    // Three popups give two entries: "about:blank" is denied without reaching the opener, and the
    // failed first hand-off is still listed.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].url, "https://" + production_host + "/");
    EXPECT_EQ(handed[1].url, "mailto:x@y.z");
}

} // namespace
