// The compiled configuration record against the requirements it is built from. Each requirement is
// written once below, as a table of expected values, and compared with what the record holds.
#include "config/config.h"
#include "tests/unit/expected_user_agents.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvid::url {
// Failure messages show a URL as its serialisation.
void PrintTo(const Url& url, std::ostream* out) {
    *out << url.href();
}
} // namespace korvid::url

namespace korvid::config {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the type's own
// namespace; moved into the unnamed namespace below, it would no longer be found and failures
// would show raw bytes or nothing useful.
void PrintTo(const ExternalUrl& url, std::ostream* out) {
    *out << "external " << url.url.href();
}
// The leading words tell the two alternatives of the window's url field apart in a failure
// message, where a bare path and a bare address could be confused.
void PrintTo(const AppPath& path, std::ostream* out) {
    *out << "app path " << path.path;
}
} // namespace korvid::config

namespace {

using korvid::config::Config;
using korvid::config::WindowRecord;

// Both hosts are supplied by the build as macros that must expand to strings. The tests below
// compare them with the hosts the configuration reports, so the test and the configuration have to
// be built with the same values.
const std::string production_host = KORVID_TEST_PRODUCTION_HOST;
const std::string development_host = KORVID_TEST_DEVELOPMENT_HOST;
constexpr bool windows_build = KORVID_TEST_WINDOWS;
// The expected string comes from the tests' own header, not from the configuration, so comparing
// the two can reveal a change made to only one of them.
const std::string& build_user_agent =
    windows_build ? korvid::expected::windows_user_agent : korvid::expected::linux_user_agent;

// Assets have to be prepared first because the configuration is built from them. Each call returns
// a new object, so a test may change its copy without affecting another test.
Config built() {
    return korvid::config::make_config(korvid::config::prepare_assets());
}

// Gives a table row the same variant type as the record's url field. An address that does not
// parse is a mistake in the test itself, so it throws, which GoogleTest reports as a failure of
// the running test.
korvid::config::WebviewUrl external(const std::string& address) {
    auto url = korvid::url::Url::parse(address);
    if (!url) {
        throw std::logic_error("test address does not parse: " + address);
    }
    return korvid::config::ExternalUrl{std::move(url).value()};
}

// One field of the window record: its key, where the record keeps it, and a check of that field against
// the value a column of the table gives it.
struct Field {
    // A view only, so the text must outlive the row. The table passes string literals, which last
    // for the whole program.
    std::string_view key;
    // Byte distance from the start of the record. It is compared only with the offsets of other
    // rows.
    std::size_t offset; // in a record, for the declaration order
    // The fields have different types, and std::function hides them behind one signature so that
    // all rows fit in one vector. The same holds for the check of the default.
    std::function<testing::AssertionResult(const WindowRecord&)> holds_main_value;
    std::function<testing::AssertionResult(const WindowRecord&)> holds_default;
};

// T is the field's exact type, while Expected may be another type that compares equal to it, such
// as an int against an optional. The result carries the key and both values, so a failing loop
// says which row broke: a width of 1024 would read "width is 1024, expected 1280".
template <class T, class Expected>
testing::AssertionResult holds(const WindowRecord& record, T WindowRecord::*member, const Expected& expected,
                               std::string_view key) {
    // For an optional field, a plain value matches only when the field is set and equal, and
    // std::nullopt matches only when it is unset. An unset field therefore never passes for false
    // or 0.
    if (record.*member == expected) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << key << " is " << testing::PrintToString(record.*member)
                                       << ", expected " << testing::PrintToString(expected);
}

// The expected values keep the types they are written in (std::nullopt for "absent", 350 for a size)
// and are compared with the field as they are.
template <class T, class Main, class Default>
Field field(std::string_view key, T WindowRecord::*member, Main main_value, Default default_value) {
    // Only its address matters. Both addresses in the subtraction below come from this one object,
    // so it makes no difference that each instantiation of the template has its own.
    static const WindowRecord sample;
    // A pointer to member cannot be given to offsetof, so the offset is measured on a real object,
    // as the distance in bytes from the record's start to the member.
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&(sample.*member)) -
                                                 reinterpret_cast<const char*>(&sample));
    // The captures are copies because the parameters are gone once this function returns, while
    // the checks run later. A literal such as "main" is kept as a pointer, and comparing it with a
    // string field still compares the text.
    return Field{key, offset, [=](const WindowRecord& r) { return holds(r, member, main_value, key); },
                 [=](const WindowRecord& r) { return holds(r, member, default_value, key); }};
}

constexpr auto absent = std::nullopt;

// The window record's fields in their declared order: key, field, the value compiled into the main
// window record, and the shell's default for a key left out of a configuration.
std::vector<Field> window_record_table() {
    using R = WindowRecord;
    using korvid::config::AppPath;
    using korvid::config::ScrollBarStyle;
    using korvid::config::TitleBarStyle;
    using korvid::config::WebviewUrl;
    // Built from the build's host, so the expected address follows whichever host the build was
    // given.
    const std::string start_url = "https://" + production_host + "/login";
    // Row order is checked by a test, so a new field needs its row at the matching place, plus a
    // new name and a higher count in field_count. Absent and false are different values here:
    // devtools is false in the main window but absent by default, and so counts as a difference.
    return {
        field("label", &R::label, "main", "main"),
        field("create", &R::create, false, true),
        field("url", &R::url, external(start_url), WebviewUrl{AppPath{"index.html"}}),
        field("userAgent", &R::user_agent, build_user_agent, absent),
        field("dragDropEnabled", &R::drag_drop_enabled, true, true),
        field("center", &R::center, true, false),
        field("x", &R::x, absent, absent),
        field("y", &R::y, absent, absent),
        field("width", &R::width, 1280, 800),
        field("height", &R::height, 850, 600),
        field("minWidth", &R::min_width, 350, absent),
        field("minHeight", &R::min_height, 500, absent),
        field("maxWidth", &R::max_width, absent, absent),
        field("maxHeight", &R::max_height, absent, absent),
        field("preventOverflow", &R::prevent_overflow, absent, absent),
        field("resizable", &R::resizable, true, true),
        field("maximizable", &R::maximizable, true, true),
        field("minimizable", &R::minimizable, true, true),
        field("closable", &R::closable, true, true),
        field("title", &R::title, "Korvid", std::string()),
        field("fullscreen", &R::fullscreen, false, false),
        field("focus", &R::focus, true, true),
        field("focusable", &R::focusable, true, true),
        field("transparent", &R::transparent, false, false),
        field("maximized", &R::maximized, false, false),
        field("visible", &R::visible, true, true),
        field("decorations", &R::decorations, true, true),
        field("alwaysOnBottom", &R::always_on_bottom, false, false),
        field("alwaysOnTop", &R::always_on_top, false, false),
        field("visibleOnAllWorkspaces", &R::visible_on_all_workspaces, false, false),
        field("contentProtected", &R::content_protected, false, false),
        field("skipTaskbar", &R::skip_taskbar, false, false),
        field("windowClassname", &R::window_classname, absent, absent),
        field("noRedirectionBitmap", &R::no_redirection_bitmap, false, false),
        field("theme", &R::theme, absent, absent),
        field("titleBarStyle", &R::title_bar_style, TitleBarStyle::visible, TitleBarStyle::visible),
        field("trafficLightPosition", &R::traffic_light_position, absent, absent),
        field("hiddenTitle", &R::hidden_title, false, false),
        field("acceptFirstMouse", &R::accept_first_mouse, false, false),
        field("tabbingIdentifier", &R::tabbing_identifier, absent, absent),
        field("additionalBrowserArgs", &R::additional_browser_args, absent, absent),
        field("shadow", &R::shadow, true, true),
        field("windowEffects", &R::window_effects, absent, absent),
        field("incognito", &R::incognito, false, false),
        field("parent", &R::parent, absent, absent),
        field("proxyUrl", &R::proxy_url, absent, absent),
        field("zoomHotkeysEnabled", &R::zoom_hotkeys_enabled, false, false),
        field("browserExtensionsEnabled", &R::browser_extensions_enabled, false, false),
        field("useHttpsScheme", &R::use_https_scheme, false, false),
        field("devtools", &R::devtools, false, absent),
        field("backgroundColor", &R::background_color, absent, absent),
        field("backgroundThrottling", &R::background_throttling, absent, absent),
        field("javascriptDisabled", &R::javascript_disabled, false, false),
        field("allowLinkPreview", &R::allow_link_preview, true, true),
        field("disableInputAccessoryView", &R::disable_input_accessory_view, false, false),
        field("dataDirectory", &R::data_directory, absent, absent),
        field("dataStoreIdentifier", &R::data_store_identifier, absent, absent),
        field("scrollBarStyle", &R::scroll_bar_style, ScrollBarStyle::default_style,
              ScrollBarStyle::default_style),
        field("limitNavigationsToAppBoundDomains", &R::limit_navigations_to_app_bound_domains, false, false),
        field("activityName", &R::activity_name, absent, absent),
        field("createdByActivityName", &R::created_by_activity_name, absent, absent),
        field("requestedBySceneIdentifier", &R::requested_by_scene_identifier, absent, absent),
        field("generalAutofillEnabled", &R::general_autofill_enabled, true, true),
    };
}

// Compiles only while the record has exactly 63 fields: the structured binding names each one.
std::size_t field_count(const WindowRecord& record) {
    // Binding by reference avoids copying the record. One name too many or too few stops the
    // build, which forces whoever adds or removes a field to come here.
    [[maybe_unused]] const auto& [f01, f02, f03, f04, f05, f06, f07, f08, f09, f10, f11, f12, f13, f14, f15,
                                  f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30,
                                  f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45,
                                  f46, f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60,
                                  f61, f62, f63] = record;
    // The compiler does not tie this number to the names above, so the two must be changed
    // together. The table's size is then compared with it.
    return 63;
}

// The checks work together: 63 rows whose offsets strictly rise must point at 63 different
// members, so in a record of 63 fields none is missed or listed twice.
TEST(WindowRecord, HasTheSixtyThreeFieldsOfTheTableInItsOrder) {
    const auto table = window_record_table();
    EXPECT_EQ(table.size(), field_count(WindowRecord{}));
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Offsets say nothing about the key text, so a key copied from another row is caught here:
        // inserting it a second time returns false.
        EXPECT_TRUE(keys.insert(table[i].key).second) << table[i].key << " twice";
        if (i > 0) {
            // Strictly less, so two rows naming the same member, which have equal offsets, fail as
            // well as two rows in the wrong order.
            EXPECT_LT(table[i - 1].offset, table[i].offset) << table[i].key << " is out of order";
        }
    }
}

// The record is default-constructed, so this tests the initial values of its members. EXPECT
// rather than ASSERT lets one run report every wrong field.
TEST(WindowRecord, DefaultsForKeysLeftOut) {
    const WindowRecord defaults;
    for (const auto& row : window_record_table()) {
        EXPECT_TRUE(row.holds_default(defaults));
    }
}

// The main record can be reached through the configuration's window list and through
// main_window_record(), and both must give the same compiled values.
TEST(WindowRecord, TheListHoldsOnlyTheMainRecordWithEveryCompiledValue) {
    const auto config = built();
    // Must stop the test on failure, since the loop reads element 0 and an empty list has none.
    ASSERT_EQ(config.app.windows.size(), 1u);
    // The braced list holds copies of both records for the whole loop, so the one returned by the
    // function call stays alive while its fields are checked.
    for (const auto& record : {config.app.windows[0], korvid::config::main_window_record()}) {
        for (const auto& row : window_record_table()) {
            EXPECT_TRUE(row.holds_main_value(record));
        }
    }
}

// Pins the set of overridden fields from both sides: an extra override appears only in the
// computed set, and a lost one only in the written set.
TEST(WindowRecord, MainRecordDiffersFromTheDefaultsOnlyInItsOwnValues) {
    // "label" is left out because its compiled value, "main", is also the default. "create" is in
    // because it is false where the default is true.
    const std::set<std::string_view> own = {"create", "url",      "userAgent", "center", "width",
                                            "height", "minWidth", "minHeight", "title",  "devtools"};
    const auto main = korvid::config::main_window_record();
    std::set<std::string_view> differing;
    for (const auto& row : window_record_table()) {
        // The default check serves as a comparison here: a failed result is the expected outcome
        // for an overridden field, not a test failure.
        if (!row.holds_default(main)) {
            differing.insert(row.key);
        }
    }
    EXPECT_EQ(differing, own);
}

// Checks how values relate to each other and reads the address part by part, which the table's
// whole-value comparison does not show.
TEST(WindowRecord, InvariantsOfTheMainRecord) {
    const auto record = korvid::config::main_window_record();
    // Both minimums are optional and are dereferenced next, so the test must stop if either is
    // unset.
    ASSERT_TRUE(record.min_width && record.min_height);
    // With the compiled values this is 350 against 1280, and the height below is 500 against 850.
    // A minimum above the initial size would contradict it.
    EXPECT_LE(*record.min_width, record.width);
    EXPECT_LE(*record.min_height, record.height);
    // Gives a null pointer if the url holds an app path instead, hence the ASSERT before it is
    // used. The pointer leads into record, so record must be a named variable that outlives it.
    const auto* start = std::get_if<korvid::config::ExternalUrl>(&record.url);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->url.scheme(), "https");
    ASSERT_TRUE(start->url.host());
    EXPECT_EQ(*start->url.host(), production_host);
    // The start address is written without a port, so none may be reported.
    EXPECT_FALSE(start->url.port());
    EXPECT_EQ(start->url.pathname(), "/login");
    EXPECT_EQ(start->url.search(), "");
    EXPECT_EQ(start->url.hash(), "");
}

// Changes one string inside an optional and one plain string in a copy, then confirms that the
// configuration still holds the compiled values.
TEST(WindowRecord, CopiesAreIndependent) {
    auto config = built();
    // Has to be a copy; bound as a reference, the changes below would alter the configuration
    // itself. at() throws on an empty list, which fails the test.
    WindowRecord copy = config.app.windows.at(0);
    *copy.user_agent += korvid::expected::development_tag;
    copy.title = "changed";
    EXPECT_EQ(*config.app.windows.at(0).user_agent, build_user_agent);
    EXPECT_EQ(config.app.windows.at(0).title, "Korvid");
    // Also shows that record equality notices changed fields instead of treating the two as the
    // same.
    EXPECT_NE(copy, config.app.windows.at(0));
}

// The strings for both platforms are checked on every build, although a build uses only one, so an
// error in the other platform's string shows up without building there.
TEST(UserAgent, EachPlatformsStringAndThisBuildsChoice) {
    EXPECT_EQ(korvid::config::windows_user_agent, korvid::expected::windows_user_agent);
    // A fixed length catches an edit made to the configuration and the expected string alike, as
    // long as it changes the number of characters.
    EXPECT_EQ(korvid::config::windows_user_agent.size(), 129u);
    EXPECT_EQ(korvid::config::linux_user_agent, korvid::expected::linux_user_agent);
    EXPECT_EQ(korvid::config::platform_user_agent(), build_user_agent);
}

TEST(ServiceHosts, AreTheBuildsValues) {
    EXPECT_EQ(korvid::config::production_service_host(), production_host);
    EXPECT_EQ(korvid::config::development_service_host(), development_host);
    // A build given the same host for both would pass the two checks above, so this is tested
    // separately.
    EXPECT_NE(production_host, development_host);
}

TEST(Identity, CompiledValues) {
    auto config = built();
    EXPECT_EQ(config.product_name, "Korvid");
    EXPECT_EQ(config.main_binary_name, "korvid");
    // The package information holds the same version split into numbers, checked in its own test,
    // so a version change touches both expectations.
    EXPECT_EQ(config.version, "3.2.0");
    EXPECT_EQ(config.identifier, "app.korvid.desktop");
}

TEST(Sections, BuildAndPackaging) {
    auto config = built();
    EXPECT_EQ(config.build.frontend_dist, "../dist");
    // Order counts in this comparison. The extra parentheses keep the commas inside the braces
    // from being read as separate macro arguments.
    EXPECT_EQ(config.packaging.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                                "icons/icon.icns", "icons/icon.ico"}));
}

TEST(PackageInfo, CompiledValues) {
    auto config = built();
    EXPECT_EQ(config.package.name, "Korvid");
    // The two empty lists are the identifiers after a hyphen and those after a plus sign, and this
    // version has neither.
    EXPECT_EQ(config.package.version, (korvid::config::SemVer{3, 2, 0, {}, {}}));
    // The authors and the description are expected to be present but empty, so filling either in
    // means changing this test.
    EXPECT_EQ(config.package.authors, "");
    EXPECT_EQ(config.package.description, "");
    EXPECT_EQ(config.package.package_name, "korvid");
}

struct SemVerCase {
    std::string text;
    bool valid;
    // Read only for valid rows; rejected ones leave it at its default.
    korvid::config::SemVer expected;
};

TEST(SemVer, ParsesVersionsAndRejectsMalformedOnes) {
    // Leading zeros are refused in the three numbers and in a numeric part after the hyphen
    // ("1.0.0-01") but accepted after the plus ("1.0.0+001"). Only the first hyphen separates, so
    // "1.0.0-x-y-z.--" gives "x-y-z" and "--". The last row exceeds the largest unsigned 64-bit
    // number and must be rejected, not wrapped round.
    const SemVerCase cases[] = {
        {"3.2.0", true, {3, 2, 0, {}, {}}},
        {"0.0.0", true, {0, 0, 0, {}, {}}},
        {"10.20.30", true, {10, 20, 30, {}, {}}},
        {"1.0.0-alpha.1", true, {1, 0, 0, {"alpha", "1"}, {}}},
        {"1.0.0+build.7", true, {1, 0, 0, {}, {"build", "7"}}},
        {"1.0.0-rc.1+exp.sha.5114f85", true, {1, 0, 0, {"rc", "1"}, {"exp", "sha", "5114f85"}}},
        {"1.0.0+001", true, {1, 0, 0, {}, {"001"}}},
        {"1.0.0-x-y-z.--", true, {1, 0, 0, {"x-y-z", "--"}, {}}},
        {"1.0", false, {}},
        {"1.0.0.0", false, {}},
        {"01.0.0", false, {}},
        {"1.00.0", false, {}},
        {"1.0.0-01", false, {}},
        {"1.0.0-", false, {}},
        {"1.0.0+", false, {}},
        {"1.0.0-a..b", false, {}},
        {"1.0.0-a_b", false, {}},
        {"a.b.c", false, {}},
        {"", false, {}},
        {"1.0.x", false, {}},
        {"99999999999999999999.0.0", false, {}},
    };
    for (const auto& c : cases) {
        auto parsed = korvid::config::parse_semver(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        // Both conditions are needed: an empty result must not be dereferenced, and a text wrongly
        // accepted has already been reported and has no meaningful expected value.
        if (parsed && c.valid) {
            EXPECT_EQ(*parsed, c.expected) << c.text;
        }
    }
}

TEST(Security, SettingsGrantNothing) {
    auto config = built();
    // A reference into config, so config must stay alive for the rest of the test.
    const auto& security = config.app.security;
    EXPECT_FALSE(security.content_security_policy);
    EXPECT_FALSE(security.dev_content_security_policy);
    EXPECT_FALSE(security.freeze_prototype);
    // The one setting in this group expected to be on; the others are off, empty or plain.
    EXPECT_TRUE(security.global_api_object);
    EXPECT_EQ(security.pattern, korvid::config::Pattern::plain);
    EXPECT_FALSE(security.local_file_protocol_scope);
    EXPECT_TRUE(security.local_content_headers.empty());
    EXPECT_TRUE(security.capabilities.empty());

    // Requests that are allowed and requests that are refused are kept in separate lists, and both
    // must be empty, along with the two kinds of scope.
    const auto& grants = config.app.grants;
    EXPECT_TRUE(grants.allowed_requests.empty());
    EXPECT_TRUE(grants.refused_requests.empty());
    EXPECT_TRUE(grants.operation_scopes.empty());
    EXPECT_TRUE(grants.global_scopes.empty());
    EXPECT_FALSE(grants.application_operations_in_tables);
}

struct FamilyCase {
    std::string key;
    // Counts the family's own permissions; its default set is stored apart from them and not
    // included.
    std::size_t permissions;
};

TEST(PermissionCatalogue, FamiliesWithTheirCountsAndDefaultSets) {
    // Rows are matched to families by position, so their order here is the catalogue's order.
    // Adding a permission to a family means raising its count.
    const FamilyCase cases[] = {
        {"core", 0},          {"core:app", 32},     {"core:event", 8},     {"core:image", 10},
        {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
        {"core:webview", 36}, {"core:window", 158}, {"opener", 7},
    };
    auto config = built();
    const auto& catalogue = config.app.permission_catalogue;
    // Must stop on a mismatch, because the loop uses one index for both lists and a longer
    // catalogue would read past the end of the cases.
    ASSERT_EQ(catalogue.size(), std::size(cases));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto& family = catalogue[i];
        EXPECT_EQ(family.key, cases[i].key);
        EXPECT_EQ(family.permissions.size(), cases[i].permissions) << family.key;
        EXPECT_EQ(family.default_set.identifier, "default") << family.key;
        // Started afresh for each family, so identifiers must be unique within a family but may
        // recur in another.
        std::set<std::string> identifiers;
        for (const auto& permission : family.permissions) {
            EXPECT_TRUE(identifiers.insert(permission.identifier).second)
                << family.key << " " << permission.identifier;
        }
        // Every member of a shell family's default set is one of the family's own permissions.
        if (family.key.starts_with("core:")) {
            for (const auto& member : family.default_set.permissions) {
                EXPECT_TRUE(identifiers.count(member)) << family.key << " " << member;
            }
        }
    }
    // The first family, "core", has no permissions of its own, and its key lacks the colon, so the
    // membership check above skips it. Its default set names the default sets of the other shell
    // families instead.
    EXPECT_EQ(catalogue[0].default_set.permissions,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(PermissionCatalogue, ShellPermissionsAllowOrRefuseExactlyOneOperation) {
    auto config = built();
    for (const auto& family : config.app.permission_catalogue) {
        // Leaves out "core", which has no permissions, and "opener", whose "allow-default-urls"
        // carries a scope and no operation and would break the rule tested here.
        if (!family.key.starts_with("core:")) {
            continue;
        }
        for (const auto& permission : family.permissions) {
            const bool allows = permission.identifier.starts_with("allow-");
            const bool denies = permission.identifier.starts_with("deny-");
            // An identifier with neither prefix makes both flags false and fails. The test stops
            // there because the expected counts below are derived from these flags: "allow-" means
            // one allowed operation and none refused, "deny-" the reverse.
            ASSERT_TRUE(allows != denies) << permission.identifier;
            EXPECT_EQ(permission.allow.size(), allows ? 1u : 0u) << permission.identifier;
            EXPECT_EQ(permission.deny.size(), denies ? 1u : 0u) << permission.identifier;
            EXPECT_FALSE(permission.scope) << permission.identifier;
        }
    }
}

TEST(PermissionCatalogue, OpenerPermissions) {
    using korvid::config::Permission;
    using korvid::config::Scope;
    auto config = built();
    // Relies on this family being last in the catalogue. The key is checked next, so a family
    // added after it fails clearly instead of giving a confusing list comparison.
    const auto& opener = config.app.permission_catalogue.back();
    ASSERT_EQ(opener.key, "opener");
    // Each row gives the identifier, the allowed operations, the refused operations and the scope.
    // The last row names no operation at all: it only lists four address patterns, so it has to be
    // combined with a permission that allows opening.
    const std::vector<Permission> expected = {
        {"allow-open-url", {"open_url"}, {}, std::nullopt},
        {"allow-open-path", {"open_path"}, {}, std::nullopt},
        {"allow-reveal-item-in-dir", {"reveal_item_in_dir"}, {}, std::nullopt},
        {"deny-open-url", {}, {"open_url"}, std::nullopt},
        {"deny-open-path", {}, {"open_path"}, std::nullopt},
        {"deny-reveal-item-in-dir", {}, {"reveal_item_in_dir"}, std::nullopt},
        {"allow-default-urls",
         {},
         {},
         Scope{{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
               {}}},
    };
    EXPECT_EQ(opener.permissions, expected);
    // The default set pairs opening addresses with the pattern list above and adds revealing an
    // item. Opening a path is left out and has to be asked for by name.
    EXPECT_EQ(opener.default_set.permissions,
              (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

TEST(EmbeddedAssets, TheOnePageIsThe42ByteDocument) {
    const std::string page = "<!doctype html><html><body></body></html>\n";
    // Checks the test's own text before it is used as the expected value: 41 visible characters
    // and spaces plus the final newline.
    ASSERT_EQ(page.size(), 42u);
    auto assets = korvid::config::prepare_assets();
    ASSERT_EQ(assets.entries.size(), 1u);
    EXPECT_EQ(assets.entries[0].key, "/index.html");
    EXPECT_EQ(assets.entries[0].bytes, page);
    // Lookup takes the key exactly as stored, leading slash included. The same name without the
    // slash gives a null pointer, just as an unknown page does.
    ASSERT_NE(assets.find("/index.html"), nullptr);
    EXPECT_EQ(assets.find("index.html"), nullptr);
    EXPECT_EQ(assets.find("/other.html"), nullptr);

    // The assets are handed over here and not read again. The checks that follow show that the
    // page arrives in the finished configuration with its bytes unchanged.
    auto config = korvid::config::make_config(std::move(assets));
    ASSERT_EQ(config.assets.entries.size(), 1u);
    EXPECT_EQ(config.assets.entries[0].bytes, page);
}

} // namespace
