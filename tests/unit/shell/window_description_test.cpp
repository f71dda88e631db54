// Window and web-view descriptions carry exactly the record fields some backend applies; and the shell's
// own start-up pass builds exactly the records that ask for it.
#include "shell/window.h"

#if KORVID_TEST_HAS_APP
#include "shell/shell.h"
#include "shell/testing/backend.h"
#endif

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using korvid::config::WindowRecord;

// A record with every field away from its default, so each mapping is seen to carry its own field.
WindowRecord unusual_record() {
    // The numbers all differ, so a mapping that takes height for width, or a minimum for a
    // maximum, fails. A field added to the record needs an unusual value here and a check in the
    // tests below.
    WindowRecord r;
    r.label = "other";
    r.url = korvid::config::AppPath{"page.html"};
    r.user_agent = "agent";
    r.drag_drop_enabled = false;
    r.center = true;
    // Both coordinates are set because one alone gives no position.
    r.x = 11;
    r.y = 22;
    r.width = 333;
    r.height = 444;
    r.min_width = 55;
    r.min_height = 66;
    r.max_width = 777;
    r.max_height = 888;
    r.prevent_overflow = korvid::config::PreventOverflow{korvid::config::OverflowMargin{4, 5}};
    r.resizable = false;
    r.maximizable = false;
    r.minimizable = false;
    r.closable = false;
    r.title = "Title";
    r.fullscreen = true;
    r.focus = false;
    r.focusable = false;
    r.transparent = true;
    r.maximized = true;
    r.visible = false;
    r.decorations = false;
    r.always_on_top = true;
    r.visible_on_all_workspaces = true;
    r.content_protected = true;
    r.skip_taskbar = true;
    r.window_classname = "Class";
    r.no_redirection_bitmap = true;
    r.theme = korvid::config::Theme::dark;
    r.accept_first_mouse = true;
    r.additional_browser_args = "--flag";
    r.shadow = false;
    r.window_effects = korvid::config::WindowEffects{{"mica"}, "active", 3.0, std::nullopt};
    r.incognito = true;
    r.zoom_hotkeys_enabled = true;
    r.browser_extensions_enabled = true;
    r.use_https_scheme = true;
    r.devtools = true;
    r.background_color = korvid::config::Color{1, 2, 3, 4};
    r.background_throttling = korvid::config::BackgroundThrottling::suspend;
    r.javascript_disabled = true;
    r.allow_link_preview = false;
    r.data_directory = "/data";
    r.scroll_bar_style = korvid::config::ScrollBarStyle::fluent_overlay;
    r.general_autofill_enabled = false;
    return r;
}

TEST(WebviewDescription, CarriesTheWebViewFields) {
    const WindowRecord r = unusual_record();
    // The web view's description needs nothing but the record, and comes back directly rather than
    // as a result that may hold an error.
    const auto v = korvid::shell::webview_from_record(r);
    EXPECT_EQ(v.label, "other");
    EXPECT_EQ(v.url, r.url);
    EXPECT_EQ(v.user_agent, "agent");
    EXPECT_EQ(v.additional_browser_args, "--flag");
    // The record above sets no proxy, so the description must not make one up.
    EXPECT_FALSE(v.proxy_url);
    EXPECT_EQ(v.data_directory, "/data");
    EXPECT_FALSE(v.drag_drop_enabled);
    EXPECT_TRUE(v.incognito);
    EXPECT_TRUE(v.zoom_hotkeys_enabled);
    EXPECT_TRUE(v.browser_extensions_enabled);
    EXPECT_TRUE(v.javascript_disabled);
    EXPECT_FALSE(v.general_autofill_enabled);
    EXPECT_EQ(v.scroll_bar_style, korvid::config::ScrollBarStyle::fluent_overlay);
    // Handlers are code, not record data, so both stay empty after the mapping.
    EXPECT_FALSE(v.on_navigation);
    EXPECT_FALSE(v.on_new_window);
}

TEST(WebviewDescription, DefaultsOfARecordLeaveTheWebViewAsTheEngineHasIt) {
    const auto v = korvid::shell::webview_from_record(WindowRecord{});
    // A record that names no page opens the application's own index page, not a blank view.
    EXPECT_EQ(v.url, (korvid::config::WebviewUrl{korvid::config::AppPath{"index.html"}}));
    // Absent rather than an empty string, so that no agent was asked for remains visible.
    EXPECT_FALSE(v.user_agent);
    EXPECT_TRUE(v.drag_drop_enabled);
    EXPECT_FALSE(v.zoom_hotkeys_enabled);
    EXPECT_FALSE(v.incognito);
    EXPECT_TRUE(v.general_autofill_enabled);
}

#if KORVID_TEST_HAS_APP

// The backend is declared before the app because members are built in that order and the app's
// initialiser takes the backend. They are destroyed in reverse, so the backend outlives the app.
// Each test gets a fresh pair.
struct AppFixture : ::testing::Test {
    korvid::shell::Backend backend;
    korvid::shell::App app{korvid::config::make_config(korvid::config::prepare_assets()),
                           korvid::opener::Opener{}, backend};
};

using WindowDescriptionTest = AppFixture;

TEST_F(WindowDescriptionTest, CarriesTheWindowFields) {
    WindowRecord r = unusual_record();
    // Unlike the web view's mapping, this one takes the app and may fail, since a record can name
    // a parent window that has to be found.
    auto result = korvid::shell::window_from_record(r, app);
    // Fatal, because the description is dereferenced on the next line.
    ASSERT_TRUE(result);
    const auto& w = *result;
    EXPECT_EQ(w.label, "other");
    EXPECT_EQ(w.title, "Title");
    EXPECT_EQ(w.width, 333);
    EXPECT_EQ(w.height, 444);
    EXPECT_EQ(w.min_width, 55);
    EXPECT_EQ(w.min_height, 66);
    EXPECT_EQ(w.max_width, 777);
    EXPECT_EQ(w.max_height, 888);
    // The separate x and y of the record become one position. The extra parentheses keep the comma
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(w.position, (korvid::config::LogicalPosition{11, 22}));
    // Centring is carried along even though a position is given; the mapping drops neither in
    // favour of the other.
    EXPECT_TRUE(w.center);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.maximizable);
    EXPECT_FALSE(w.minimizable);
    EXPECT_FALSE(w.closable);
    EXPECT_TRUE(w.fullscreen);
    EXPECT_FALSE(w.focus);
    EXPECT_FALSE(w.focusable);
    EXPECT_TRUE(w.maximized);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_TRUE(w.content_protected);
    EXPECT_TRUE(w.skip_taskbar);
    EXPECT_TRUE(w.no_redirection_bitmap);
}

TEST_F(WindowDescriptionTest, MainRecordGivesTheProgramsWindow) {
    // With an empty list, at() throws and the test fails, where an index would read outside the
    // vector.
    auto result = korvid::shell::window_from_record(app.config().app.windows.at(0), app);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->label, "main");
    EXPECT_EQ(result->title, "Korvid");
    EXPECT_EQ(result->width, 1280);
    EXPECT_EQ(result->height, 850);
    EXPECT_EQ(result->min_width, 350);
    EXPECT_EQ(result->min_height, 500);
    // Without a maximum in the record the limit stays absent; a zero here would be a real value.
    EXPECT_FALSE(result->max_width);
    EXPECT_FALSE(result->max_height);
    // No coordinates are given, so centring alone places the window.
    EXPECT_FALSE(result->position);
    EXPECT_TRUE(result->center);
    EXPECT_TRUE(result->resizable);
    EXPECT_TRUE(result->visible);
    EXPECT_TRUE(result->decorations);
    EXPECT_FALSE(result->skip_taskbar);
}

TEST_F(WindowDescriptionTest, PositionOnlyWhenBothCoordinatesArePresent) {
    struct Case {
        // Optional, so that a missing coordinate differs from zero: {0, 0} is a position, and so
        // are negative values such as {-5, -7}.
        std::optional<double> x, y;
        bool positioned;
    };
    const Case cases[] = {{std::nullopt, std::nullopt, false},
                          {10, std::nullopt, false},
                          {std::nullopt, 20, false},
                          {10, 20, true},
                          {0, 0, true},
                          {-5, -7, true}};
    for (const auto& c : cases) {
        WindowRecord r;
        r.x = c.x;
        r.y = c.y;
        auto result = korvid::shell::window_from_record(r, app);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->position.has_value(), c.positioned);
        // The case's coordinates may be dereferenced only here, as both are present in just the
        // rows marked as positioned.
        if (c.positioned) {
            EXPECT_EQ(*result->position, (korvid::config::LogicalPosition{*c.x, *c.y}));
        }
    }
}

TEST_F(WindowDescriptionTest, AParentThatDoesNotExistIsAnError) {
    WindowRecord r;
    r.parent = "nowhere";
    auto result = korvid::shell::window_from_record(r, app);
    ASSERT_FALSE(result);
    // The text is fixed here because the start-up pass hands on the same message unchanged, as its
    // last case below expects.
    EXPECT_EQ(result.error().message, "parent window \"nowhere\" not found");
}

// The creation flag has to be given each time, as it decides whether the start-up pass builds the
// record.
WindowRecord record_labelled(std::string label, bool create) {
    WindowRecord r;
    r.label = std::move(label);
    r.create = create;
    return r;
}

struct PassCase {
    std::string name;
    std::vector<WindowRecord> windows;
    // The message the backend is told to fail with; when absent, builds succeed.
    std::optional<std::string> build_failure;
    // Either the number of windows built or the error that ended the pass.
    korvid::Result<std::size_t> outcome;
    std::vector<std::string> built; // labels, in order
};

TEST(StartUpPass, BuildsExactlyTheRecordsThatAskForItInListOrder) {
    // This record asks for a window but fails while it is being described, so the pass ends in an
    // error although the backend was given none.
    WindowRecord orphan = record_labelled("orphan", true);
    orphan.parent = "nowhere";
    // The compiled main record does not ask to be built, so the pass answers zero. The last case
    // shows that the pass stops at the first failure: "a" is built and stays in the list, the
    // orphan fails and "c" is never reached. The error then replaces the count, so the one window
    // built shows only in the backend's list.
    const PassCase cases[] = {
        {"the compiled list", {korvid::config::main_window_record()}, std::nullopt, std::size_t{0}, {}},
        {"an empty list", {}, std::nullopt, std::size_t{0}, {}},
        {"some ask",
         {record_labelled("a", false), record_labelled("b", true), record_labelled("c", false),
          record_labelled("d", true)},
         std::nullopt,
         std::size_t{2},
         {"b", "d"}},
        {"a build fails", {record_labelled("a", true)}, "no engine", korvid::Error{"no engine"}, {}},
        {"a record without its window",
         {record_labelled("a", true), orphan, record_labelled("c", true)},
         std::nullopt,
         korvid::Error{"parent window \"nowhere\" not found"},
         {"a"}},
    };
    for (const auto& c : cases) {
        auto config = korvid::config::make_config(korvid::config::prepare_assets());
        // The windows have to be replaced before the configuration is moved into the app below.
        config.app.windows = c.windows;
        // A new backend for each case, so its list of built windows starts empty and no failure
        // carries over.
        korvid::shell::Backend backend;
        if (c.build_failure) {
            backend.build_failure = korvid::Error{*c.build_failure};
        }
        korvid::shell::App app(std::move(config), korvid::opener::Opener{}, backend);
        auto outcome = korvid::shell::run_start_up_pass(app);
        // Fatal, because the value or the error read below exists only when both sides ended the
        // same way.
        ASSERT_EQ(outcome.has_value(), c.outcome.has_value()) << c.name;
        if (outcome) {
            EXPECT_EQ(outcome.value(), c.outcome.value()) << c.name;
        } else {
            EXPECT_EQ(outcome.error(), c.outcome.error()) << c.name;
        }
        std::vector<std::string> built;
        // The backend records each window with its web view, and the two must carry the label of
        // the same record.
        for (const auto& entry : backend.built) {
            EXPECT_EQ(entry.webview.label, entry.window.label) << c.name;
            built.push_back(entry.window.label);
        }
        // Compared after failures too, in order, so a window built after the failing record would
        // show up here.
        EXPECT_EQ(built, c.built) << c.name;
    }
}

#endif

} // namespace
