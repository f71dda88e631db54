// Whose navigation the engine asks about, as sequences of what the engine and the module report, with
// the rule each question is attributed by and the verdict the navigation rule gives it then. The cases
// are the ways a page or a frame of another host has tried to pass a navigation off as someone else's.
#include "shell/attribution.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvid::shell {
namespace {

using policy::Kind;
using policy::Verdict;
using policy::Whose;
using R = AttributionRule;

// The service's origin, scheme included. The tests build their rule from the bare host, so both
// spellings have to name the same host, or the addresses made from this one would no longer be
// shown.
const std::string H = "https://app.example.com";

// Each event becomes a call on the Attribution under test. Only the ask and request_stopped events
// have expectations; the others just build up the state those two are answered from.
enum class Event {
    ready,           // the module is in place
    window_announce, // the window's document announces a navigation to `address` (sequence `n`)
    frame_announce,  // a frame's document does
    withdraw,        // the announcement `n` is taken back
    window_click,    // the user clicked a link to `address` in the window's document
    other_report,    // any other report of the module
    client_load,     // the client sends the window to `address`
    ask,             // the engine asks about `address`: expect `rule` and `verdict`
    load_started,    // the window's own load starts
    request_stopped, // the module stopped the window's top-level request to `address`: expect `verdict`
};

// One flat record serves every event, and a step fills in only what its event reads. The functions
// below initialize it by position, so reordering or inserting fields would shift their values. An
// ask step must set both rule and verdict, and a request_stopped step its verdict, because the
// test dereferences them unchecked.
struct Step {
    Event event;
    std::string address{};
    Kind kind = Kind::other;
    bool user = false;
    bool redirect = false;
    // The kind of target the engine reports for a redirected request, such as "document" or
    // "iframe". Empty means it reported none, which is not the same as an empty string.
    std::optional<std::string> destination{};
    std::optional<R> rule{};
    std::optional<Verdict> verdict{};
    // Ties a withdrawal to its announcement; the other events do not read it.
    std::uint64_t n = 0;
    std::optional<std::string> referrer{};
    bool service_site = false;
};

Step ready() {
    return {Event::ready};
}
// The default number will do where nothing is withdrawn. The withdrawal case passes 7 to both
// steps, so that the number and not the address links them.
Step announce(bool window, std::string address, std::uint64_t n = 1) {
    return {window ? Event::window_announce : Event::frame_announce,
            std::move(address),
            Kind::other,
            false,
            false,
            {},
            {},
            {},
            n};
}
Step withdraw(std::uint64_t n) {
    return {Event::withdraw, {}, Kind::other, false, false, {}, {}, {}, n};
}
// An address limits the click to a question about that same address; an empty one is a click on no
// link, which can explain a tel: question the user started. The next question uses the click up
// even if it does not match: after a click on a mail link, a question about another page leaves
// the mail question unattributed.
Step click(std::string address) {
    return {Event::window_click, std::move(address)};
}
Step other() {
    return {Event::other_report};
}
// Has to come before the question it explains, which then carries Kind::client and gets the
// client_own rule.
Step client(std::string address) {
    return {Event::client_load, std::move(address)};
}
Step started() {
    return {Event::load_started};
}
Step ask(std::string address, Kind kind, bool user, R rule, Verdict verdict) {
    return {Event::ask, std::move(address), kind, user, false, {}, rule, verdict};
}
// While the window loads, the destination tells whose redirect this is: "iframe" makes it the
// frame's, while "document" or none at all makes it the window's. A frame's announcement of the
// same address does not change that.
Step redirect(std::string address, std::optional<std::string> destination, bool user, R rule,
              Verdict verdict) {
    return {Event::ask, std::move(address), Kind::link, user, true, std::move(destination), rule, verdict};
}
// A navigation no document announced, to an address of the service's site (or not), asked for by the
// document the Referer names.
Step ask_site(std::string address, bool user, std::optional<std::string> referrer, bool service_site, R rule,
              Verdict verdict) {
    // Without the user, a question about the service's site is sent_from_elsewhere when the
    // referrer is another origin or missing. With the service's own referrer, with the user's
    // action, or for an address off the site, it stays unattributed. The remaining fields are set
    // by name because they lie behind the sequence number.
    Step step{Event::ask, std::move(address), Kind::other, user, false, {}, rule, verdict};
    step.referrer = std::move(referrer);
    step.service_site = service_site;
    return step;
}
// Names no rule and no user action: both the owner and the action come from what the attribution
// remembers of the load.
Step stopped(std::string address, Verdict verdict) {
    return {Event::request_stopped, std::move(address), Kind::other, false, false, {}, {}, verdict};
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

std::vector<Sequence> sequences() {
    // The last verdict is called ask_user because a local named ask would hide the function that
    // builds the steps.
    const auto show = Verdict::show, hand_off = Verdict::hand_off, refuse = Verdict::refuse,
               ask_user = Verdict::ask;
    // Many rows differ from a neighbour in one step, and that step is what they test. In the first
    // row the client's load explains the question about /login, which is shown; once the load has
    // started, the redirect to sso.example counts as the window's, and since the window does not
    // show that host it is handed off. History steps are told apart by address alone: one on the
    // service's host is the window's, one on frame.example a frame's.
    return {
        {"the_first_page_and_its_sign_in_redirect_are_the_clients",
         {ready(), client(H + "/login"), ask(H + "/login", Kind::client, false, R::client_own, show),
          started(),
          redirect("https://sso.example/auth", "document", false, R::redirect_of_window, hand_off)}},
        {"the_windows_own_script_navigation_is_handed_off",
         {ready(), announce(true, "https://example.org/a"),
          ask("https://example.org/a", Kind::script, false, R::announced_by_window, hand_off)}},
        {"an_announcement_is_believed_only_right_before_its_question",
         {ready(), announce(true, "https://example.org/a"), other(),
          ask("https://example.org/a", Kind::script, false, R::unattributed, show),
          stopped("https://example.org/a", refuse)}},
        {"a_withdrawn_announcement_explains_nothing",
         {ready(), announce(true, "https://example.org/a", 7), withdraw(7),
          ask("https://example.org/a", Kind::script, false, R::unattributed, show)}},
        {"a_frame_announcing_the_address_does_not_take_the_windows_redirect",
         {ready(), announce(true, H + "/go"), ask(H + "/go", Kind::link, true, R::announced_by_window, show),
          started(), announce(false, "http://app.example.com/leak"),
          redirect("http://app.example.com/leak", std::nullopt, true, R::redirect_of_window, hand_off)}},
        {"a_frames_redirect_while_the_window_loads_stays_the_frames",
         {ready(), announce(true, H + "/slow"),
          ask(H + "/slow", Kind::script, false, R::announced_by_window, show), started(),
          announce(false, "https://frame.example/go"),
          ask("https://frame.example/go", Kind::script, false, R::announced_by_frame, show),
          redirect("https://anywhere.example/x", "iframe", false, R::redirect_of_frame, show)}},
        {"a_redirect_of_a_load_nobody_can_name_is_handed_off_only_for_the_user",
         {ready(), ask("https://sub.app.example.com/x", Kind::other, false, R::unattributed, show), started(),
          redirect("https://example.org/x", "document", false, R::redirect_of_window, refuse)}},
        {"a_frames_top_navigation_without_the_user_is_stopped_and_not_handed_off",
         {ready(), ask("https://sub.app.example.com/x", Kind::other, false, R::unattributed, show), started(),
          stopped("https://sub.app.example.com/x", refuse)}},
        {"a_frames_top_navigation_the_user_clicked_is_handed_off_when_stopped",
         {ready(), ask("https://example.org/clicked", Kind::link, true, R::unattributed, show), started(),
          stopped("https://example.org/clicked", hand_off)}},
        {"a_stopped_request_nothing_let_go_is_not_handed_off",
         {ready(), stopped("https://example.org/never-asked", refuse)}},
        {"a_frame_emptying_the_window_is_refused",
         {ready(), ask("about:blank", Kind::link, true, R::unattributed, refuse),
          ask("about:blank", Kind::other, false, R::unattributed, refuse)}},
        {"a_frames_own_empty_document_loads",
         {ready(), announce(false, "about:blank"),
          ask("about:blank", Kind::script, false, R::announced_by_frame, show)}},
        {"a_mail_link_the_user_clicks_in_the_window_is_handed_off",
         {ready(), click("mailto:team@example.org"),
          ask("mailto:team@example.org", Kind::link, true, R::clicked_in_window, hand_off)}},
        {"a_mail_link_clicked_where_the_module_cannot_see_is_asked_about",
         {ready(), ask("mailto:frame@example.org", Kind::link, true, R::unattributed, ask_user)}},
        {"a_click_on_no_link_explains_what_the_windows_script_does_with_it",
         {ready(), click(""), ask("tel:+15550100", Kind::other, true, R::clicked_in_window, hand_off)}},
        {"a_click_explains_nothing_the_user_did_not_start",
         {ready(), click(""), ask("tel:+15550100", Kind::other, false, R::unattributed, refuse)}},
        {"a_click_in_the_window_explains_only_its_own_address",
         {ready(), click("mailto:team@example.org"),
          ask("mailto:other@example.org", Kind::link, true, R::unattributed, ask_user)}},
        {"a_click_in_the_window_explains_one_question_only",
         {ready(), click("mailto:team@example.org"), ask(H + "/x", Kind::link, true, R::unattributed, show),
          ask("mailto:team@example.org", Kind::link, true, R::unattributed, ask_user)}},
        {"a_web_link_clicked_in_the_window_is_announced_not_clicked",
         {ready(), click("https://example.org/a"),
          ask("https://example.org/a", Kind::link, true, R::unattributed, show)}},
        {"a_script_sending_a_frame_to_mail_without_the_user_hands_off_nothing",
         {ready(), ask("mailto:x@example.org", Kind::other, false, R::unattributed, refuse),
          ask("tel:+15550100", Kind::other, false, R::unattributed, refuse)}},
        {"a_frame_of_another_origin_sending_the_window_to_the_services_site_is_refused_as_it_starts",
         {ready(),
          ask_site("https://sub.app.example.com/x", false, "https://frame.example/", true,
                   R::sent_from_elsewhere, refuse),
          ask_site("https://sub.app.example.com/x", false, std::nullopt, true, R::sent_from_elsewhere,
                   refuse),
          // The service host itself the window shows, whoever sends it there.
          ask_site(H + "/x", false, "https://frame.example/", true, R::sent_from_elsewhere, show)}},
        {"the_services_own_document_loads_frames_of_its_site",
         {ready(),
          ask_site("https://cdn.app.example.com/embed", false, H + "/", true, R::unattributed, show)}},
        {"frames_of_other_sites_load_whoever_asks",
         {ready(), ask_site("https://video.example/embed", false, "https://frame.example/", false,
                            R::unattributed, show)}},
        {"with_the_users_click_a_frame_sends_the_window_to_the_services_site_as_far_as_its_request",
         {ready(),
          ask_site("https://sub.app.example.com/x", true, "https://frame.example/", true, R::unattributed,
                   show),
          started(), stopped("https://sub.app.example.com/x", hand_off)}},
        {"history_steps_by_address",
         {ready(), ask(H + "/before", Kind::history, false, R::history_of_window, show),
          ask("https://frame.example/before", Kind::history, false, R::history_of_frame, show)}},
        {"without_the_module_every_navigation_is_the_windows",
         {ask("https://example.org/x", Kind::other, false, R::no_module, hand_off),
          ask("about:blank", Kind::other, false, R::no_module, refuse),
          ask(H + "/x", Kind::other, false, R::no_module, show)}},
        {"a_redirect_without_fetch_metadata_is_the_windows",
         {ready(), announce(true, H + "/r"), ask(H + "/r", Kind::script, false, R::announced_by_window, show),
          started(),
          redirect("http://" + std::string("app.example.com") + "/plain", std::nullopt, false,
                   R::redirect_of_window, hand_off)}},
    };
}

class Sequences : public testing::TestWithParam<Sequence> {};

// Each sequence gets a fresh Attribution, but within it state carries over from step to step, so
// the order of the steps is part of the case.
TEST_P(Sequences, EachQuestionIsAttributedAndDecided) {
    // The same rule goes to the attribution and decides the verdicts below, so both work with one
    // host.
    const policy::Rule rule("app.example.com");
    Attribution attribution(rule);
    int index = 0;
    for (const Step& step : GetParam().steps) {
        // Every step counts, from 0, not only those with expectations: in a sequence that starts
        // with ready, the step after it is step 1.
        SCOPED_TRACE("step " + std::to_string(index++) + " " + step.address);
        switch (step.event) {
        case Event::ready:
            attribution.module_ready();
            break;
        case Event::window_announce:
        case Event::frame_announce:
            // Both kinds share one call, and the flag says whether the window's document spoke.
            // Any other report before the question makes the announcement void, so steps must not
            // be slipped in between the two.
            attribution.announced(step.n, step.event == Event::window_announce, step.address);
            break;
        case Event::withdraw:
            attribution.withdrawn(step.n);
            break;
        case Event::window_click:
            attribution.clicked_in_window(step.address);
            break;
        case Event::other_report:
            attribution.other_report();
            break;
        case Event::client_load:
            attribution.client_load(step.address);
            break;
        case Event::load_started:
            attribution.window_load_started();
            break;
        case Event::ask: {
            const EngineQuestion question{step.address,     step.kind,     step.user,        step.redirect,
                                          step.destination, step.referrer, step.service_site};
            // Has to run before the rule, which needs the owner and the stage found here.
            const Attributed attributed = attribution.asked(question);
            // The rule is checked besides the verdict because different rules can lead to the same
            // verdict: an https address is shown at its start both when a frame announced it and
            // when nobody can be named. Comparing names makes a failure readable.
            EXPECT_EQ(rule_name(attributed.rule), rule_name(*step.rule));
            auto url = url::Url::parse(step.address);
            ASSERT_TRUE(url);
            // Decided from the owner just found, not from an expected one, so a wrong attribution
            // can also surface as a wrong verdict.
            const Verdict verdict =
                rule.decide(policy::Facts{*url, attributed.whose, step.kind, step.user, attributed.stage});
            EXPECT_EQ(static_cast<int>(verdict), static_cast<int>(*step.verdict));
            // Reports the outcome back, as later steps depend on it: a redirect or a stopped
            // request is judged by the load that was let go here. Without this call a clicked
            // address would be refused when stopped, not handed off.
            attribution.decided(question, attributed, verdict);
            break;
        }
        case Event::request_stopped: {
            const WindowLoad load = attribution.request_stopped(step.address);
            auto url = url::Url::parse(step.address);
            ASSERT_TRUE(url);
            // The stage is fixed to request, where the window's load may go on only to an address
            // it shows. The kind can be a constant because the rule gives the same verdict for
            // links, scripts, redirects and others.
            const Verdict verdict = rule.decide(
                policy::Facts{*url, load.whose, Kind::other, load.user_action, policy::Stage::request});
            EXPECT_EQ(static_cast<int>(verdict), static_cast<int>(*step.verdict));
            break;
        }
        }
    }
}

// The generator gives each case its own name in place of an index, so one sequence can be run by a
// filter.
INSTANTIATE_TEST_SUITE_P(Cases, Sequences, testing::ValuesIn(sequences()),
                         [](const auto& info) { return std::string(info.param.name); });

// Both announcements are open at once under different numbers, so this also shows that the frame's
// does not displace the window's. Only the window's gives back its address to be decided; the
// frame's gives nothing.
TEST(Attribution, AReplacedWindowAnnouncementIsDecidedAsTheWindowsAFramesIsNot) {
    Attribution attribution(policy::Rule("app.example.com"));
    attribution.module_ready();
    attribution.announced(1, true, "https://example.org/replaced");
    attribution.announced(2, false, "https://frame.example/replaced");
    EXPECT_EQ(attribution.abandoned(1), std::optional<std::string>("https://example.org/replaced"));
    EXPECT_EQ(attribution.abandoned(2), std::nullopt);
    // Each once.
    EXPECT_EQ(attribution.abandoned(1), std::nullopt);
}

TEST(Attribution, EachUserActionStartsOneNavigation) {
    Attribution attribution(policy::Rule("app.example.com"));
    attribution.module_ready();
    const std::string file = "https://files.example/report.pdf";
    // Only the address, the kind and the user's action are set; the remaining fields keep their
    // defaults.
    const EngineQuestion clicked{file, Kind::link, true};
    // The verdict is supplied by hand, without asking the rule, since only the bookkeeping of user
    // actions is tested here.
    attribution.decided(clicked, attribution.asked(clicked), Verdict::show);
    // Asking uses the action up, so the call changes state and its order matters: the first answer
    // is true and the second false.
    EXPECT_TRUE(attribution.answered(file));
    // Answered: a later navigation to the same address needs an action of its own.
    EXPECT_FALSE(attribution.answered(file));

    // Records a new action, as the one before is already used up. Without this the last
    // expectation would hold whatever the repeated question did.
    attribution.decided(clicked, attribution.asked(clicked), Verdict::show);
    // The same address again without the user takes the earlier action back.
    const EngineQuestion repeated{file, Kind::other, false};
    // The address is the same and the verdict is again show; only the missing user action differs,
    // and it replaces what was recorded instead of leaving it for this load to use.
    attribution.decided(repeated, attribution.asked(repeated), Verdict::show);
    EXPECT_FALSE(attribution.answered(file));
}

} // namespace
} // namespace korvid::shell
