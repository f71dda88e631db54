// The navigation rule for every kind of navigation and stage. The window's own navigations at their
// start follow the table tests/unit/client/policy_test.cpp checks with both service hosts; here: what a
// frame's navigation gets, what one nobody can attribute gets, and what the later stages of the window's
// own load get, from the requirements: frames load what the service puts in them, nothing is handed off
// that the user did not ask for unless the window's own document asked, no request of the window's
// top-level load leaves for an address the window does not show, and the window is never left without
// its page.
#include "policy/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvid::policy {
namespace {

const std::string host = "app.example.com";

struct Case {
    std::string address;
    Whose whose;
    Stage stage;
    Verdict without_user; // the engine reports no action of the user behind it
    Verdict with_user;    // it does
};

std::vector<Case> cases() {
    const std::string shown = "https://" + host + "/page?x=1";
    const auto S = Stage::start;
    const auto R = Stage::request;
    const auto P = Stage::response;
    const auto F = Stage::failure;
    const auto show = Verdict::show, hand_off = Verdict::hand_off, refuse = Verdict::refuse,
               ask = Verdict::ask;
    return {
        // A frame loads any document a frame can show, and nothing of it reaches the desktop unasked.
        {"https://video.example/embed", Whose::frame, S, show, show},
        {"http://insecure.example/", Whose::frame, S, show, show},
        {shown, Whose::frame, S, show, show},
        {"data:text/html,<p>preview</p>", Whose::frame, S, show, show},
        {"blob:https://" + host + "/2f1c", Whose::frame, S, show, show},
        {"about:blank", Whose::frame, S, show, show},
        {"about:srcdoc", Whose::frame, S, show, show},
        {"mailto:someone@example.org", Whose::frame, S, refuse, ask},
        {"tel:+15550100", Whose::frame, S, refuse, ask},
        {"sms:+15550100", Whose::frame, S, refuse, ask},
        {"file:///etc/passwd", Whose::frame, S, refuse, refuse},
        {"ftp://ftp.example/x", Whose::frame, S, refuse, refuse},
        {"custom-app://open", Whose::frame, S, refuse, refuse},

        // Either the window's or a frame's: it goes on where a frame may load it (a top-level request of
        // it is stopped before it leaves, and decided again then), nothing is handed off, what only
        // another program opens is asked about when the user clicked, and nothing that would leave the
        // window without its page goes on.
        {shown, Whose::unknown, S, show, show},
        {"https://elsewhere.example/", Whose::unknown, S, show, show},
        {"http://" + host + "/downgrade", Whose::unknown, S, show, show},
        {"data:text/html,x", Whose::unknown, S, show, show},
        {"blob:https://elsewhere.example/77", Whose::unknown, S, show, show},
        {"about:srcdoc", Whose::unknown, S, show, show},
        {"about:blank", Whose::unknown, S, refuse, refuse},
        {"about:blank#top", Whose::unknown, S, refuse, refuse},
        {"mailto:someone@example.org", Whose::unknown, S, refuse, ask},
        {"tel:+15550100", Whose::unknown, S, refuse, ask},
        {"sms:+15550100", Whose::unknown, S, refuse, ask},
        {"file:///etc/passwd", Whose::unknown, S, refuse, refuse},
        {"javascript:alert(1)", Whose::unknown, S, refuse, refuse},

        // The later stages of the window's own top-level load: it goes on only to an address the window
        // shows; the rest is handed off as the window's table says when the window's own document or the
        // client started it, when the user did otherwise, and never when it was taken for a frame's.
        {shown, Whose::window, R, show, show},
        {shown, Whose::unknown, P, show, show},
        {shown, Whose::frame, F, show, show},
        {"https://elsewhere.example/x", Whose::window, R, hand_off, hand_off},
        {"http://" + host + "/", Whose::window, R, hand_off, hand_off},
        {"https://elsewhere.example:25/", Whose::window, F, hand_off, hand_off},
        {"mailto:a@example.org", Whose::window, F, hand_off, hand_off},
        {"data:text/html,x", Whose::window, P, refuse, refuse},
        {"about:blank", Whose::window, F, refuse, refuse},
        {"https://elsewhere.example/x", Whose::unknown, R, refuse, hand_off},
        {"http://" + host + "/", Whose::unknown, R, refuse, hand_off},
        {"mailto:a@example.org", Whose::unknown, F, refuse, hand_off},
        {"blob:https://" + host + "/1", Whose::unknown, P, refuse, refuse},
        {"https://elsewhere.example/x", Whose::frame, R, refuse, refuse},
        {"http://" + host + "/", Whose::frame, P, refuse, refuse},
    };
}

const char* name(Whose whose) {
    return whose == Whose::window ? "window" : whose == Whose::frame ? "frame" : "unknown";
}

TEST(NavigationRule, EveryKindAndStage) {
    const Rule rule(host);
    for (const auto& c : cases()) {
        auto url = url::Url::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        for (const bool user : {false, true}) {
            // What started it plays no part beyond the user's action.
            for (const Kind kind : {Kind::link, Kind::script, Kind::redirect, Kind::other}) {
                const Facts facts{*url, c.whose, kind, user, c.stage};
                EXPECT_EQ(rule.decide(facts), user ? c.with_user : c.without_user)
                    << c.address << " whose=" << name(c.whose) << " stage=" << static_cast<int>(c.stage)
                    << " user=" << user;
            }
        }
    }
}

TEST(NavigationRule, TheWindowShowsHttpsOnItsHostOnly) {
    const Rule rule(host);
    const std::pair<std::string, bool> cases[] = {
        {"https://" + host + "/", true},      {"https://" + host + ":8443/x", true},
        {"https://u:p@" + host + "/", true},  {"http://" + host + "/", false},
        {"https://www." + host + "/", false}, {"https://" + host + "./", false},
        {"wss://" + host + "/", false},       {"blob:https://" + host + "/1", false},
    };
    for (const auto& [address, shown] : cases) {
        auto url = url::Url::parse(address);
        ASSERT_TRUE(url) << address;
        EXPECT_EQ(rule.window_shows(*url), shown) << address;
    }
}

TEST(NavigationRule, HandlersByScheme) {
    EXPECT_EQ(handler_for("https"), Handler::browser);
    EXPECT_EQ(handler_for("http"), Handler::browser);
    EXPECT_EQ(handler_for("mailto"), Handler::mail);
    EXPECT_EQ(handler_for("tel"), Handler::phone);
    EXPECT_EQ(handler_for("sms"), Handler::messages);
    for (const char* other : {"", "ftp", "file", "data", "about", "HTTPS", "smsto", "callto"}) {
        EXPECT_EQ(handler_for(other), Handler::none) << other;
    }
}

} // namespace
} // namespace korvid::policy
