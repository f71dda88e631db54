// The start-up hook on the headless backend: mode from the command line, the window it builds, the hooks
// it attaches, and the record it leaves alone.
#include "client/setup.h"
#include "shell/shell.h"
#include "shell/testing/backend.h"
#include "shell/testing/opener.h"
#include "tests/unit/expected_user_agents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using korvid::client::Mode;

const std::string production_host = KORVID_TEST_PRODUCTION_HOST;
const std::string development_host = KORVID_TEST_DEVELOPMENT_HOST;

struct ModeCase {
    // The full argument list as the process would see it, program path first. It may also be
    // empty.
    std::vector<std::string> arguments;
    Mode mode;
};

const std::vector<ModeCase>& mode_cases() {
    // The switch must equal one whole argument byte for byte, at any position, and repeating it
    // changes nothing. "--devmode\0" is given as 10 bytes so that the NUL is really part of the
    // string. The em dash case is split into two literals because the hex escape would otherwise
    // take the "de" of "devmode" as further digits.
    static const std::vector<ModeCase> cases = {
        {{"korvid"}, Mode::normal},
        {{}, Mode::normal},
        {{"korvid", "--devmode"}, Mode::development},
        {{"korvid", "--devmode", "other"}, Mode::development},
        {{"korvid", "other", "--devmode"}, Mode::development},
        {{"korvid", "--devmode", "--devmode"}, Mode::development},
        {{"--devmode"}, Mode::development}, // the program path is scanned too
        {{"--devmode", "x"}, Mode::development},
        {{"korvid", "--DEVMODE"}, Mode::normal},
        {{"korvid", "--Devmode"}, Mode::normal},
        {{"korvid", "--devMode"}, Mode::normal},
        {{"korvid", "--devmode=1"}, Mode::normal},
        {{"korvid", "--devmode="}, Mode::normal},
        {{"korvid", "-devmode"}, Mode::normal},
        {{"korvid", "/devmode"}, Mode::normal},
        {{"korvid", "--dev-mode"}, Mode::normal},
        {{"korvid", "devmode"}, Mode::normal},
        {{"korvid", "---devmode"}, Mode::normal},
        {{"korvid", "--devmode "}, Mode::normal},
        {{"korvid", " --devmode"}, Mode::normal},
        {{"korvid", "--devmod"}, Mode::normal},
        {{"korvid", "--devmodee"}, Mode::normal},
        {{"korvid", "\xe2\x80\x94"
                    "devmode"},
         Mode::normal}, // an em dash
        {{"korvid", "--devmode", ""}, Mode::development},
        {{"korvid", ""}, Mode::normal},
        {{"korvid", std::string("--devmode\0", 10)}, Mode::normal}, // a trailing NUL is not the switch
        {{"korvid", "\xff\xfe"}, Mode::normal},                     // not UTF-8: never matches...
        {{"korvid", "--devmode\xff"}, Mode::normal},
        {{"korvid", "\xff", "--devmode"}, Mode::development}, // ...and never stops the scan
        {{"korvid", "\xed\xa0\x80", "--devmode"}, Mode::development},
        {{"korvid", "--devmode", "\xc3"}, Mode::development},
    };
    return cases;
}

TEST(Mode, FromTheArguments) {
    for (const auto& c : mode_cases()) {
        std::string shown;
        for (const auto& argument : c.arguments) {
            // Brackets keep empty arguments and stray spaces visible in a failure message:
            // {"korvid", ""} prints as [korvid][].
            shown += "[" + argument + "]";
        }
        EXPECT_EQ(korvid::client::mode_from_arguments(c.arguments), c.mode) << shown;
    }
}

TEST(Mode, ChoosesTheServiceHost) {
    EXPECT_EQ(korvid::client::service_host_for(Mode::normal), production_host);
    EXPECT_EQ(korvid::client::service_host_for(Mode::development), development_host);
}

TEST(DevelopmentMode, AdjustsUrlThenUserAgent) {
    korvid::config::WindowRecord copy = korvid::config::main_window_record();
    // The agent is set explicitly so that the expected text below does not depend on which one the
    // record came with.
    copy.user_agent = std::string(korvid::config::windows_user_agent);
    // The function returns an optional error, so an empty result means success.
    ASSERT_FALSE(korvid::client::apply_development_mode(copy, development_host));
    const auto* url = std::get_if<korvid::config::ExternalUrl>(&copy.url);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->url.href(), "https://" + development_host + "/login");
    ASSERT_TRUE(copy.user_agent);
    // The tag is appended to the existing agent, whose own text stays unchanged in front of it.
    EXPECT_EQ(*copy.user_agent, korvid::expected::windows_user_agent + korvid::expected::development_tag);
}

TEST(DevelopmentMode, InventsNoUserAgent) {
    korvid::config::WindowRecord copy = korvid::config::main_window_record();
    // With no agent there is nothing to extend. The field must stay empty and not end up holding
    // the tag alone.
    copy.user_agent.reset();
    ASSERT_FALSE(korvid::client::apply_development_mode(copy, development_host));
    EXPECT_FALSE(copy.user_agent);
}

TEST(DevelopmentMode, AStartUrlThatDoesNotParseIsReturnedAndChangesNothing) {
    korvid::config::WindowRecord copy = korvid::config::main_window_record();
    // Comparing the whole record with this snapshot shows that a failure leaves no partial change,
    // neither in the address nor in the user agent.
    const korvid::config::WindowRecord before = copy;
    // Each host makes the address unparseable in its own way: a space, an unclosed bracket, a
    // broken percent escape and a forbidden character. The loop can reuse one record because every
    // failure must leave it as it was.
    for (const std::string host : {"exa mple.com", "[::1", "a%zzb", "a<b"}) {
        auto error = korvid::client::apply_development_mode(copy, host);
        ASSERT_TRUE(error) << host;
        EXPECT_FALSE(error->message.empty()) << host;
        EXPECT_EQ(copy, before) << host;
    }
}

struct SetupFixture : ::testing::Test {
    korvid::shell::Backend backend;
    // Serves as a template. Tests that need a different configuration change a copy, so the cases
    // do not affect each other.
    korvid::config::Config config = korvid::config::make_config(korvid::config::prepare_assets());
    // Hand-offs are recorded outside the fixture, so they are cleared on both sides of each test.
    void SetUp() override { korvid::opener::testing::reset(); }
    void TearDown() override { korvid::opener::testing::reset(); }
};

using SetupHook = SetupFixture;

TEST_F(SetupHook, BuildsTheMainWindowInBothModes) {
    const auto record = korvid::config::main_window_record();
    const std::string ua = *record.user_agent;
    for (const auto& c : mode_cases()) {
        // Every mode case runs inside this one test, so SetUp alone is not enough. Without this
        // reset the hand-off counts would add up from case to case.
        korvid::opener::testing::reset();
        korvid::shell::Backend b;
        // The hook takes its mode from the backend's arguments, so they must be in place before it
        // runs.
        b.arguments = c.arguments;
        korvid::shell::App app(config, korvid::opener::Opener{}, b);
        ASSERT_FALSE(korvid::client::setup_hook(app));
        // Exactly one window, checked fatally because the next line takes the first element.
        ASSERT_EQ(b.built.size(), 1u);
        const auto& built = b.built[0];
        const bool dev = c.mode == Mode::development;
        const std::string host = dev ? development_host : production_host;
        const std::string other = dev ? production_host : development_host;

        EXPECT_EQ(built.window.label, "main");
        EXPECT_EQ(built.window.title, "Korvid");
        EXPECT_EQ(built.window.width, 1280);
        EXPECT_EQ(built.window.height, 850);
        EXPECT_EQ(built.webview.label, "main");
        const auto* url = std::get_if<korvid::config::ExternalUrl>(&built.webview.url);
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->url.href(), "https://" + host + "/login");
        // Normal mode passes the record's agent on unchanged, and development mode adds the tag to
        // its end.
        EXPECT_EQ(built.webview.user_agent, dev ? ua + korvid::expected::development_tag : ua);
        ASSERT_TRUE(built.webview.on_navigation);
        ASSERT_TRUE(built.webview.on_new_window);

        // The first load (made by the backend's build) went through the hook and was allowed.
        EXPECT_TRUE(korvid::opener::testing::hand_offs().empty());
        // The navigation hook holds the chosen host; the other service host leaves the window.
        auto same = korvid::url::Url::parse("https://" + host + "/dashboard");
        auto away = korvid::url::Url::parse("https://" + other + "/dashboard");
        ASSERT_TRUE(same && away);
        // Builds the facts of a plain navigation by the window itself, so that only the address
        // differs between the two calls below.
        const auto as_window = [](const korvid::url::Url& url) {
            return korvid::policy::Facts{url, korvid::policy::Whose::window, korvid::policy::Kind::link,
                                         false, korvid::policy::Stage::start};
        };
        EXPECT_EQ(built.webview.on_navigation(as_window(*same)), korvid::policy::Verdict::show);
        EXPECT_EQ(built.webview.on_navigation(as_window(*away)), korvid::policy::Verdict::hand_off);
        // The engine's other processes decide by the same rule, which holds the same host.
        ASSERT_TRUE(built.webview.navigation_rule);
        EXPECT_EQ(built.webview.navigation_rule->service_host(), host);
        // The earlier check found the list empty, so this one entry comes from the address on the
        // other host. The address on the chosen host was shown and added nothing.
        ASSERT_EQ(korvid::opener::testing::hand_offs().size(), 1u);
        EXPECT_EQ(korvid::opener::testing::hand_offs()[0].url, "https://" + other + "/dashboard");

        // The configuration's own record is untouched.
        EXPECT_EQ(app.config().app.windows.at(0), record);
    }
}

// The backends keep developer tools off whatever a record says; nothing the hook hands them may differ
// when the record asks for them. The headless backend records every field of both descriptions.
TEST_F(SetupHook, ARecordAskingForDeveloperToolsBuildsTheSameWindow) {
    // The headless backend writes what it was given to this file, which lets whole builds be
    // compared as text.
    const std::string record_file = ::testing::TempDir() + "korvid-devtools-record";
    ASSERT_EQ(::setenv("KORVID_HEADLESS_RECORD", record_file.c_str(), 1), 0);
    auto recorded_build = [&](std::optional<bool> devtools, const std::vector<std::string>& arguments) {
        // Removes the previous build's file so that its text cannot be read back as the result of
        // this one.
        std::remove(record_file.c_str());
        auto changed = config;
        changed.app.windows.at(0).devtools = devtools;
        korvid::shell::Backend b;
        b.arguments = arguments;
        korvid::shell::App app(std::move(changed), korvid::opener::Opener{}, b);
        // A non-fatal check is needed here, because the fatal ones return without a value and this
        // lambda returns a string.
        EXPECT_FALSE(korvid::client::setup_hook(app));
        std::ifstream in(record_file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"korvid"}, std::vector<std::string>{"korvid", "--devmode"}}) {
        const std::string off = recorded_build(false, arguments);
        // Guards the comparisons that follow. If no record were written, every read would give an
        // empty string and the builds would seem equal.
        EXPECT_NE(off.find("webview.label main"), std::string::npos) << off;
        // The build with developer tools off is the reference. Asking for them, or leaving the
        // choice unset, must give exactly the same text in both modes.
        EXPECT_EQ(recorded_build(true, arguments), off);
        EXPECT_EQ(recorded_build(std::nullopt, arguments), off);
    }
    ::unsetenv("KORVID_HEADLESS_RECORD");
    std::remove(record_file.c_str());
}

struct FailureCase {
    std::string name;
    // Applied to a fresh copy of the configuration before the App is made from it.
    std::function<void(korvid::config::Config&)> change; // to the configuration the hook reads
    std::optional<std::string> build_failure;            // of the backend
    // When empty, the test asks only for an error whose message is not empty.
    std::optional<std::string> error;                    // the exact text, where the client fixes it
};

TEST_F(SetupHook, EveryFailureIsReturnedAndNothingIsBuilt) {
    const FailureCase cases[] = {
        {"the build fails", [](korvid::config::Config&) {}, "the web-view engine could not be started",
         "the web-view engine could not be started"},
        {"the window description fails",
         [](korvid::config::Config& c) { c.app.windows.at(0).parent = "ghost"; }, std::nullopt,
         "parent window \"ghost\" not found"},
        // Whatever the library says about the missing record, it is an error, not a crash.
        {"the window list is empty", [](korvid::config::Config& c) { c.app.windows.clear(); }, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"korvid"}, std::vector<std::string>{"korvid", "--devmode"}}) {
            auto changed = config;
            c.change(changed);
            korvid::shell::Backend b;
            b.arguments = arguments;
            if (c.build_failure) {
                // Planned on the backend before the hook runs, so the window description succeeds
                // and the failure comes from the build step.
                b.build_failure = korvid::Error{*c.build_failure};
            }
            korvid::shell::App app(std::move(changed), korvid::opener::Opener{}, b);
            auto error = korvid::client::setup_hook(app);
            // Fatal, because the checks below read through the optional.
            ASSERT_TRUE(error) << c.name;
            if (c.error) {
                EXPECT_EQ(error->message, *c.error) << c.name;
            } else {
                EXPECT_FALSE(error->message.empty()) << c.name;
            }
            // Holds for each kind of failure: the hook must not leave a window behind when it
            // returns an error, in either mode.
            EXPECT_TRUE(b.built.empty()) << c.name;
        }
    }
}

} // namespace
