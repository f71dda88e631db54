// The compiled configuration record against the table of values the client is defined by.
#include "config/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using korvid::config::Config;
using korvid::config::WindowRecord;

const std::string production_host = KORVID_TEST_PRODUCTION_HOST;
const std::string development_host = KORVID_TEST_DEVELOPMENT_HOST;
constexpr bool windows_build = KORVID_TEST_WINDOWS;

const std::string windows_ua =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 KorvidApp/windows";
const std::string linux_ua = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/120.0.0.0 Safari/537.36 KorvidApp/linux";
const std::string build_ua = windows_build ? windows_ua : linux_ua;

Config built() {
    return korvid::config::make_config(korvid::config::prepare_assets());
}

// The 63 keys in declaration order, as the configuration spells them.
const std::vector<std::string> expected_keys = {
    "label",
    "create",
    "url",
    "userAgent",
    "dragDropEnabled",
    "center",
    "x",
    "y",
    "width",
    "height",
    "minWidth",
    "minHeight",
    "maxWidth",
    "maxHeight",
    "preventOverflow",
    "resizable",
    "maximizable",
    "minimizable",
    "closable",
    "title",
    "fullscreen",
    "focus",
    "focusable",
    "transparent",
    "maximized",
    "visible",
    "decorations",
    "alwaysOnBottom",
    "alwaysOnTop",
    "visibleOnAllWorkspaces",
    "contentProtected",
    "skipTaskbar",
    "windowClassname",
    "noRedirectionBitmap",
    "theme",
    "titleBarStyle",
    "trafficLightPosition",
    "hiddenTitle",
    "acceptFirstMouse",
    "tabbingIdentifier",
    "additionalBrowserArgs",
    "shadow",
    "windowEffects",
    "incognito",
    "parent",
    "proxyUrl",
    "zoomHotkeysEnabled",
    "browserExtensionsEnabled",
    "useHttpsScheme",
    "devtools",
    "backgroundColor",
    "backgroundThrottling",
    "javascriptDisabled",
    "allowLinkPreview",
    "disableInputAccessoryView",
    "dataDirectory",
    "dataStoreIdentifier",
    "scrollBarStyle",
    "limitNavigationsToAppBoundDomains",
    "activityName",
    "createdByActivityName",
    "requestedBySceneIdentifier",
    "generalAutofillEnabled",
};

// The shell's defaults for keys left out of a configuration.
const std::vector<std::pair<std::string, std::string>> default_values = {
    {"label", "\"main\""},
    {"create", "true"},
    {"url", "\"index.html\""},
    {"userAgent", "null"},
    {"dragDropEnabled", "true"},
    {"center", "false"},
    {"x", "null"},
    {"y", "null"},
    {"width", "800"},
    {"height", "600"},
    {"minWidth", "null"},
    {"minHeight", "null"},
    {"maxWidth", "null"},
    {"maxHeight", "null"},
    {"preventOverflow", "null"},
    {"resizable", "true"},
    {"maximizable", "true"},
    {"minimizable", "true"},
    {"closable", "true"},
    {"title", "\"\""},
    {"fullscreen", "false"},
    {"focus", "true"},
    {"focusable", "true"},
    {"transparent", "false"},
    {"maximized", "false"},
    {"visible", "true"},
    {"decorations", "true"},
    {"alwaysOnBottom", "false"},
    {"alwaysOnTop", "false"},
    {"visibleOnAllWorkspaces", "false"},
    {"contentProtected", "false"},
    {"skipTaskbar", "false"},
    {"windowClassname", "null"},
    {"noRedirectionBitmap", "false"},
    {"theme", "null"},
    {"titleBarStyle", "\"visible\""},
    {"trafficLightPosition", "null"},
    {"hiddenTitle", "false"},
    {"acceptFirstMouse", "false"},
    {"tabbingIdentifier", "null"},
    {"additionalBrowserArgs", "null"},
    {"shadow", "true"},
    {"windowEffects", "null"},
    {"incognito", "false"},
    {"parent", "null"},
    {"proxyUrl", "null"},
    {"zoomHotkeysEnabled", "false"},
    {"browserExtensionsEnabled", "false"},
    {"useHttpsScheme", "false"},
    {"devtools", "null"},
    {"backgroundColor", "null"},
    {"backgroundThrottling", "null"},
    {"javascriptDisabled", "false"},
    {"allowLinkPreview", "true"},
    {"disableInputAccessoryView", "false"},
    {"dataDirectory", "null"},
    {"dataStoreIdentifier", "null"},
    {"scrollBarStyle", "\"default\""},
    {"limitNavigationsToAppBoundDomains", "false"},
    {"activityName", "null"},
    {"createdByActivityName", "null"},
    {"requestedBySceneIdentifier", "null"},
    {"generalAutofillEnabled", "true"},
};

// Where the main window record differs from those defaults.
const std::vector<std::pair<std::string, std::string>> main_record_changes = {
    {"create", "false"},
    {"url", "\"https://" + production_host + "/login\""},
    {"userAgent", "\"" + build_ua + "\""},
    {"center", "true"},
    {"width", "1280"},
    {"height", "850"},
    {"minWidth", "350"},
    {"minHeight", "500"},
    {"title", "\"Korvid\""},
    {"devtools", "false"},
};

std::vector<std::pair<std::string, std::string>> described(const WindowRecord& record) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : korvid::config::describe(record)) {
        out.emplace_back(std::string(key), value);
    }
    return out;
}

TEST(WindowRecordKeys, AreTheSixtyThreeKeysInDeclarationOrder) {
    ASSERT_EQ(korvid::config::window_record_keys.size(), 63u);
    ASSERT_EQ(expected_keys.size(), 63u);
    for (std::size_t i = 0; i < expected_keys.size(); ++i) {
        EXPECT_EQ(korvid::config::window_record_keys[i], expected_keys[i]) << "field " << i + 1;
    }
    std::set<std::string_view> unique(korvid::config::window_record_keys.begin(),
                                      korvid::config::window_record_keys.end());
    EXPECT_EQ(unique.size(), 63u);
}

TEST(WindowRecord, DefaultsForKeysLeftOut) {
    EXPECT_EQ(described(WindowRecord{}), default_values);
}

TEST(WindowRecord, MainRecordHasEveryCompiledValue) {
    auto expected = default_values;
    for (const auto& [key, value] : main_record_changes) {
        auto it = std::find_if(expected.begin(), expected.end(),
                               [&](const auto& entry) { return entry.first == key; });
        ASSERT_NE(it, expected.end()) << key;
        it->second = value;
    }
    auto config = built();
    ASSERT_EQ(config.app.windows.size(), 1u);
    auto actual = described(config.app.windows[0]);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "field " << i + 1;
    }
}

TEST(WindowRecord, MainRecordDiffersFromDefaultsOnlyInItsOwnValues) {
    auto main_values = described(built().app.windows.at(0));
    std::set<std::string> differing;
    for (std::size_t i = 0; i < main_values.size(); ++i) {
        if (main_values[i] != default_values[i]) {
            differing.insert(main_values[i].first);
        }
    }
    std::set<std::string> expected;
    for (const auto& change : main_record_changes) {
        expected.insert(change.first);
    }
    EXPECT_EQ(differing, expected);
}

TEST(WindowRecord, InvariantsOfTheMainRecord) {
    auto config = built();
    const auto& record = config.app.windows.at(0);
    EXPECT_EQ(record.label, "main");
    EXPECT_FALSE(record.create);
    ASSERT_TRUE(record.min_width && record.min_height);
    EXPECT_LE(*record.min_width, record.width);
    EXPECT_LE(*record.min_height, record.height);
    EXPECT_FALSE(record.x);
    EXPECT_FALSE(record.y);
    const auto* start = std::get_if<korvid::config::ExternalUrl>(&record.url);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->url.scheme(), "https");
    ASSERT_TRUE(start->url.host());
    EXPECT_EQ(*start->url.host(), production_host);
    EXPECT_FALSE(start->url.port());
    EXPECT_EQ(start->url.pathname(), "/login");
    EXPECT_EQ(start->url.search(), "");
    EXPECT_EQ(start->url.hash(), "");
    EXPECT_EQ(record, korvid::config::main_window_record());
}

TEST(WindowRecord, CopiesAreIndependent) {
    auto config = built();
    WindowRecord copy = config.app.windows.at(0);
    *copy.user_agent += " KorvidDev";
    copy.title = "changed";
    EXPECT_EQ(*config.app.windows.at(0).user_agent, build_ua);
    EXPECT_EQ(config.app.windows.at(0).title, "Korvid");
    EXPECT_NE(copy, config.app.windows.at(0));
}

TEST(UserAgent, WindowsStringIsTheExact129Characters) {
    EXPECT_EQ(korvid::config::windows_user_agent, windows_ua);
    EXPECT_EQ(korvid::config::windows_user_agent.size(), 129u);
    EXPECT_TRUE(korvid::config::windows_user_agent.ends_with(" KorvidApp/windows"));
}

TEST(UserAgent, ThisBuildUsesItsPlatformsString) {
    EXPECT_EQ(korvid::config::platform_user_agent(), build_ua);
    EXPECT_EQ(korvid::config::linux_user_agent, linux_ua);
}

TEST(ServiceHosts, AreTheBuildsValues) {
    EXPECT_EQ(korvid::config::production_service_host(), production_host);
    EXPECT_EQ(korvid::config::development_service_host(), development_host);
    EXPECT_NE(production_host, development_host);
}

TEST(Identity, CompiledValues) {
    auto config = built();
    EXPECT_FALSE(config.schema);
    EXPECT_EQ(config.product_name, "Korvid");
    EXPECT_EQ(config.main_binary_name, "korvid");
    EXPECT_EQ(config.version, "3.2.0");
    EXPECT_EQ(config.identifier, "app.korvid.desktop");
}

TEST(Sections, BuildPackagingAndPlugins) {
    auto config = built();
    EXPECT_EQ(config.build.frontend_dist, "../dist");
    EXPECT_FALSE(config.build.dev_url);
    EXPECT_FALSE(config.build.before_dev_command);
    EXPECT_FALSE(config.build.before_build_command);
    EXPECT_EQ(config.packaging.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                                "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_FALSE(config.packaging.publisher);
    EXPECT_FALSE(config.packaging.homepage);
    EXPECT_FALSE(config.packaging.copyright);
    EXPECT_FALSE(config.packaging.license);
    EXPECT_FALSE(config.packaging.category);
    EXPECT_FALSE(config.packaging.short_description);
    EXPECT_FALSE(config.packaging.long_description);
    EXPECT_TRUE(config.packaging.resources.empty());
    EXPECT_TRUE(config.packaging.external_programs.empty());
    EXPECT_TRUE(config.packaging.file_associations.empty());
    EXPECT_TRUE(config.plugins.empty());
}

TEST(PackageInfo, CompiledValues) {
    auto config = built();
    EXPECT_EQ(config.package.name, "Korvid");
    EXPECT_EQ(config.package.version, (korvid::config::SemVer{3, 2, 0, {}, {}}));
    EXPECT_EQ(config.package.authors, "");
    EXPECT_EQ(config.package.description, "");
    EXPECT_EQ(config.package.package_name, "korvid");
}

struct SemVerCase {
    std::string text;
    bool valid;
    korvid::config::SemVer expected;
};

TEST(SemVer, ParsesVersionsAndRejectsMalformedOnes) {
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
        if (parsed && c.valid) {
            EXPECT_EQ(*parsed, c.expected) << c.text;
        }
    }
}

TEST(Security, SettingsGrantNothing) {
    auto config = built();
    const auto& security = config.app.security;
    EXPECT_FALSE(security.content_security_policy);
    EXPECT_FALSE(security.dev_content_security_policy);
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_TRUE(security.global_api_object);
    EXPECT_EQ(security.pattern, korvid::config::Pattern::plain);
    EXPECT_FALSE(security.local_file_protocol_scope);
    EXPECT_TRUE(security.local_content_headers.empty());
    EXPECT_TRUE(security.capabilities.empty());

    const auto& grants = config.app.grants;
    EXPECT_TRUE(grants.allowed_requests.empty());
    EXPECT_TRUE(grants.refused_requests.empty());
    EXPECT_TRUE(grants.operation_scopes.empty());
    EXPECT_TRUE(grants.global_scopes.empty());
    EXPECT_FALSE(grants.application_operations_in_tables);
}

struct FamilyCase {
    std::string key;
    std::size_t permissions;
};

TEST(PermissionCatalogue, FamiliesWithTheirCountsAndDefaultSets) {
    const FamilyCase cases[] = {
        {"core", 0},          {"core:app", 32},     {"core:event", 8},     {"core:image", 10},
        {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
        {"core:webview", 36}, {"core:window", 158}, {"opener", 7},
    };
    auto config = built();
    const auto& catalogue = config.app.permission_catalogue;
    ASSERT_EQ(catalogue.size(), std::size(cases));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto& family = catalogue[i];
        EXPECT_EQ(family.key, cases[i].key);
        EXPECT_EQ(family.permissions.size(), cases[i].permissions) << family.key;
        EXPECT_EQ(family.default_set.identifier, "default") << family.key;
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
    EXPECT_EQ(catalogue[0].default_set.permissions,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(PermissionCatalogue, ShellPermissionsAllowOrRefuseExactlyOneOperation) {
    auto config = built();
    for (const auto& family : config.app.permission_catalogue) {
        if (!family.key.starts_with("core:")) {
            continue;
        }
        for (const auto& permission : family.permissions) {
            const bool allows = permission.identifier.starts_with("allow-");
            const bool denies = permission.identifier.starts_with("deny-");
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
    const auto& opener = config.app.permission_catalogue.back();
    ASSERT_EQ(opener.key, "opener");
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
    EXPECT_EQ(opener.default_set.permissions,
              (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

TEST(EmbeddedAssets, TheOnePageIsThe42ByteDocument) {
    const std::string page = "<!doctype html><html><body></body></html>\n";
    ASSERT_EQ(page.size(), 42u);
    auto assets = korvid::config::prepare_assets();
    ASSERT_EQ(assets.entries.size(), 1u);
    EXPECT_EQ(assets.entries[0].key, "/index.html");
    EXPECT_EQ(assets.entries[0].bytes, page);
    ASSERT_NE(assets.find("/index.html"), nullptr);
    EXPECT_EQ(assets.find("index.html"), nullptr);
    EXPECT_EQ(assets.find("/other.html"), nullptr);

    auto config = korvid::config::make_config(std::move(assets));
    ASSERT_EQ(config.assets.entries.size(), 1u);
    EXPECT_EQ(config.assets.entries[0].bytes, page);
}

} // namespace
