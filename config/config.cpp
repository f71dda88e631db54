// The compiled-in values of the configuration record.
#include "config/config.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

#ifndef KORVID_PRODUCTION_HOST
#error "KORVID_PRODUCTION_HOST must be defined by the build"
#endif
#ifndef KORVID_DEVELOPMENT_HOST
#error "KORVID_DEVELOPMENT_HOST must be defined by the build"
#endif

namespace korvid::config {

namespace embedded {
extern const unsigned char index_html[];
extern const std::size_t index_html_size;
} // namespace embedded

namespace {

constexpr std::string_view production_host = KORVID_PRODUCTION_HOST;
constexpr std::string_view development_host = KORVID_DEVELOPMENT_HOST;
constexpr bool windows_target = KORVID_WINDOWS_TARGET;

constexpr std::string_view product_name = "Korvid";
constexpr std::string_view executable_name = "korvid";
constexpr std::string_view version_text = "3.2.0";
constexpr std::string_view identifier = "app.korvid.desktop";

// ---- Permission catalogue ----
// The operations of each family of the shell, separated by spaces. Every operation yields two
// permissions, "allow-<op>" and "deny-<op>" (underscores as dashes). The default set lists the
// operations that only read state.
struct FamilySource {
    std::string_view key;
    std::string_view operations;
    std::string_view default_operations;
};

constexpr FamilySource shell_families[] = {
    {"core:app",
     "version name shell_version identifier app_show app_hide fetch_data_store_identifiers remove_data_store "
     "default_window_icon set_app_theme set_dock_visibility bundle_type register_listener remove_listener "
     "quit restart",
     "version name shell_version identifier default_window_icon bundle_type"},
    {"core:event", "listen unlisten emit emit_to", "listen unlisten emit emit_to"},
    {"core:image", "new from_bytes from_path rgba size", "new from_bytes from_path rgba size"},
    {"core:menu",
     "new append prepend insert remove remove_at items get popup create_default set_as_app_menu "
     "set_as_window_menu text set_text is_enabled set_enabled set_accelerator set_as_windows_menu_for_nsapp "
     "set_as_help_menu_for_nsapp is_checked set_checked set_icon",
     "new append prepend insert remove remove_at items get popup create_default text is_enabled is_checked"},
    {"core:path", "resolve_directory resolve normalize join dirname extname basename is_absolute",
     "resolve_directory resolve normalize join dirname extname basename is_absolute"},
    {"core:resources", "close", "close"},
    {"core:tray",
     "new get_by_id remove_by_id set_icon set_menu set_tooltip set_title set_visible set_temp_dir_path "
     "set_icon_as_template set_show_menu_on_left_click rect",
     "new get_by_id remove_by_id rect"},
    {"core:webview",
     "get_all_webviews create_webview create_webview_window webview_position webview_size print reparent "
     "set_webview_focus set_webview_position set_webview_size set_webview_zoom set_webview_background_color "
     "webview_close webview_hide webview_show internal_toggle_devtools clear_all_browsing_data "
     "set_webview_auto_resize",
     "get_all_webviews webview_position webview_size"},
    {"core:window",
     "create get_all_windows scale_factor inner_position outer_position inner_size outer_size is_fullscreen "
     "is_minimized is_maximized is_focused is_decorated is_resizable is_maximizable is_minimizable "
     "is_closable is_visible is_enabled is_always_on_top is_always_on_bottom title current_monitor "
     "primary_monitor monitor_from_point available_monitors cursor_position theme center "
     "request_user_attention set_enabled set_resizable set_maximizable set_minimizable set_closable "
     "set_title "
     "maximize unmaximize toggle_maximize internal_toggle_maximize minimize unminimize show hide close "
     "destroy set_decorations set_shadow set_effects set_always_on_top set_always_on_bottom "
     "set_content_protected set_size set_min_size set_max_size set_size_constraints set_size_increments "
     "set_prevent_overflow set_position set_fullscreen set_simple_fullscreen set_focus set_focusable "
     "set_skip_taskbar set_cursor_grab set_cursor_visible set_cursor_icon set_cursor_position "
     "set_ignore_cursor_events start_dragging start_resize_dragging set_progress_bar set_badge_count "
     "set_badge_label set_overlay_icon set_icon set_visible_on_all_workspaces set_title_bar_style set_theme "
     "set_background_color",
     "get_all_windows scale_factor inner_position outer_position inner_size outer_size is_fullscreen "
     "is_minimized is_maximized is_focused is_decorated is_resizable is_maximizable is_minimizable "
     "is_closable is_visible is_enabled is_always_on_top is_always_on_bottom title current_monitor "
     "primary_monitor monitor_from_point available_monitors cursor_position theme"},
};

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    while (!text.empty()) {
        auto space = text.find(' ');
        auto word = text.substr(0, space);
        if (!word.empty()) {
            words.emplace_back(word);
        }
        if (space == std::string_view::npos) {
            break;
        }
        text.remove_prefix(space + 1);
    }
    return words;
}

std::string dashed(std::string_view operation) {
    std::string out(operation);
    for (char& c : out) {
        if (c == '_') {
            c = '-';
        }
    }
    return out;
}

PermissionFamily shell_family(const FamilySource& source) {
    PermissionFamily family;
    family.key = std::string(source.key);
    auto operations = split_words(source.operations);
    for (const auto& operation : operations) {
        family.permissions.push_back(Permission{"allow-" + dashed(operation), {operation}, {}, std::nullopt});
    }
    for (const auto& operation : operations) {
        family.permissions.push_back(Permission{"deny-" + dashed(operation), {}, {operation}, std::nullopt});
    }
    family.default_set.identifier = "default";
    for (const auto& operation : split_words(source.default_operations)) {
        family.default_set.permissions.push_back("allow-" + dashed(operation));
    }
    return family;
}

PermissionFamily core_family() {
    PermissionFamily family;
    family.key = "core";
    family.default_set.identifier = "default";
    family.default_set.permissions = {
        "core:path:default",      "core:event:default", "core:window:default",
        "core:webview:default",   "core:app:default",   "core:image:default",
        "core:resources:default", "core:menu:default",  "core:tray:default",
    };
    return family;
}

PermissionFamily opener_family() {
    PermissionFamily family;
    family.key = "opener";
    family.permissions = {
        Permission{"allow-open-url", {"open_url"}, {}, std::nullopt},
        Permission{"allow-open-path", {"open_path"}, {}, std::nullopt},
        Permission{"allow-reveal-item-in-dir", {"reveal_item_in_dir"}, {}, std::nullopt},
        Permission{"deny-open-url", {}, {"open_url"}, std::nullopt},
        Permission{"deny-open-path", {}, {"open_path"}, std::nullopt},
        Permission{"deny-reveal-item-in-dir", {}, {"reveal_item_in_dir"}, std::nullopt},
        Permission{
            "allow-default-urls",
            {},
            {},
            Scope{{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
                  {}}},
    };
    family.default_set.identifier = "default";
    family.default_set.permissions = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
    return family;
}

std::vector<PermissionFamily> permission_catalogue() {
    std::vector<PermissionFamily> catalogue;
    catalogue.push_back(core_family());
    for (const auto& source : shell_families) {
        catalogue.push_back(shell_family(source));
    }
    catalogue.push_back(opener_family());
    return catalogue;
}

// ---- Rendering for describe() ----

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string render(bool value) {
    return value ? "true" : "false";
}
std::string render(double value) {
    return number(value);
}
std::string render(const std::string& value) {
    return quoted(value);
}
std::string render(const url::Url& value) {
    return quoted(value.href());
}
std::string render(const LogicalPosition& value) {
    return "{\"x\":" + number(value.x) + ",\"y\":" + number(value.y) + "}";
}
std::string render(const Color& value) {
    return "[" + std::to_string(value.red) + "," + std::to_string(value.green) + "," +
           std::to_string(value.blue) + "," + std::to_string(value.alpha) + "]";
}
std::string render(const WebviewUrl& value) {
    if (const auto* external = std::get_if<ExternalUrl>(&value)) {
        return quoted(external->url.href());
    }
    return quoted(std::get<AppPath>(value).path);
}
std::string render(const PreventOverflow& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return render(*flag);
    }
    const auto& margin = std::get<OverflowMargin>(value);
    return "{\"width\":" + std::to_string(margin.width) + ",\"height\":" + std::to_string(margin.height) +
           "}";
}
std::string render(Theme value) {
    return value == Theme::light ? "\"light\"" : "\"dark\"";
}
std::string render(TitleBarStyle value) {
    switch (value) {
    case TitleBarStyle::visible:
        return "\"visible\"";
    case TitleBarStyle::transparent:
        return "\"transparent\"";
    case TitleBarStyle::overlay:
        return "\"overlay\"";
    }
    return "null";
}
std::string render(ScrollBarStyle value) {
    return value == ScrollBarStyle::default_style ? "\"default\"" : "\"fluentOverlay\"";
}
std::string render(BackgroundThrottling value) {
    switch (value) {
    case BackgroundThrottling::disabled:
        return "\"disabled\"";
    case BackgroundThrottling::suspend:
        return "\"suspend\"";
    case BackgroundThrottling::throttle:
        return "\"throttle\"";
    }
    return "null";
}
std::string render(const WindowEffects& value) {
    std::string out = "{\"effects\":[";
    for (std::size_t i = 0; i < value.effects.size(); ++i) {
        out += (i ? "," : "") + quoted(value.effects[i]);
    }
    out += "],\"state\":" + (value.state ? quoted(*value.state) : std::string("null"));
    out += ",\"radius\":" + (value.radius ? number(*value.radius) : std::string("null"));
    out += ",\"color\":" + (value.color ? render(*value.color) : std::string("null")) + "}";
    return out;
}
std::string render(const std::array<std::uint8_t, 16>& value) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
        out += (i ? "," : "") + std::to_string(value[i]);
    }
    return out + "]";
}
template <class T>
std::string render(const std::optional<T>& value) {
    return value ? render(*value) : std::string("null");
}

// SemVer identifiers: non-empty runs of [0-9A-Za-z-]; numeric pre-release identifiers without leading
// zeros.
bool valid_identifier(std::string_view id, bool numeric_needs_no_leading_zero) {
    if (id.empty()) {
        return false;
    }
    bool all_digits = true;
    for (char c : id) {
        bool digit = c >= '0' && c <= '9';
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!digit && !alpha) {
            return false;
        }
        all_digits = all_digits && digit;
    }
    return !(numeric_needs_no_leading_zero && all_digits && id.size() > 1 && id[0] == '0');
}

Result<std::vector<std::string>> identifiers(std::string_view text, bool pre_release) {
    std::vector<std::string> out;
    for (;;) {
        auto dot = text.find('.');
        auto id = text.substr(0, dot);
        if (!valid_identifier(id, pre_release)) {
            return Error{"invalid " + std::string(pre_release ? "pre-release" : "build metadata") +
                         " identifier \"" + std::string(id) + "\""};
        }
        out.emplace_back(id);
        if (dot == std::string_view::npos) {
            return out;
        }
        text.remove_prefix(dot + 1);
    }
}

Result<std::uint64_t> core_number(std::string_view text, std::string_view what) {
    if (text.empty()) {
        return Error{"empty " + std::string(what) + " version number"};
    }
    if (text.size() > 1 && text[0] == '0') {
        return Error{"leading zero in " + std::string(what) + " version number"};
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return Error{"invalid " + std::string(what) + " version number \"" + std::string(text) + "\""};
    }
    return value;
}

} // namespace

// ---- Public values ----

std::string_view production_service_host() noexcept {
    return production_host;
}
std::string_view development_service_host() noexcept {
    return development_host;
}
std::string_view platform_user_agent() noexcept {
    return windows_target ? windows_user_agent : linux_user_agent;
}

const std::array<std::string_view, 63> window_record_keys = {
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

std::vector<std::pair<std::string_view, std::string>> describe(const WindowRecord& r) {
    // In declaration order; the values line up with window_record_keys one for one.
    std::string values[] = {
        render(r.label),
        render(r.create),
        render(r.url),
        render(r.user_agent),
        render(r.drag_drop_enabled),
        render(r.center),
        render(r.x),
        render(r.y),
        render(r.width),
        render(r.height),
        render(r.min_width),
        render(r.min_height),
        render(r.max_width),
        render(r.max_height),
        render(r.prevent_overflow),
        render(r.resizable),
        render(r.maximizable),
        render(r.minimizable),
        render(r.closable),
        render(r.title),
        render(r.fullscreen),
        render(r.focus),
        render(r.focusable),
        render(r.transparent),
        render(r.maximized),
        render(r.visible),
        render(r.decorations),
        render(r.always_on_bottom),
        render(r.always_on_top),
        render(r.visible_on_all_workspaces),
        render(r.content_protected),
        render(r.skip_taskbar),
        render(r.window_classname),
        render(r.no_redirection_bitmap),
        render(r.theme),
        render(r.title_bar_style),
        render(r.traffic_light_position),
        render(r.hidden_title),
        render(r.accept_first_mouse),
        render(r.tabbing_identifier),
        render(r.additional_browser_args),
        render(r.shadow),
        render(r.window_effects),
        render(r.incognito),
        render(r.parent),
        render(r.proxy_url),
        render(r.zoom_hotkeys_enabled),
        render(r.browser_extensions_enabled),
        render(r.use_https_scheme),
        render(r.devtools),
        render(r.background_color),
        render(r.background_throttling),
        render(r.javascript_disabled),
        render(r.allow_link_preview),
        render(r.disable_input_accessory_view),
        render(r.data_directory),
        render(r.data_store_identifier),
        render(r.scroll_bar_style),
        render(r.limit_navigations_to_app_bound_domains),
        render(r.activity_name),
        render(r.created_by_activity_name),
        render(r.requested_by_scene_identifier),
        render(r.general_autofill_enabled),
    };
    static_assert(std::size(values) == window_record_keys.size());
    std::vector<std::pair<std::string_view, std::string>> out;
    out.reserve(window_record_keys.size());
    for (std::size_t i = 0; i < window_record_keys.size(); ++i) {
        out.emplace_back(window_record_keys[i], std::move(values[i]));
    }
    return out;
}

Result<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = identifiers(text.substr(plus + 1), false);
        if (!build) {
            return std::move(build).error();
        }
        version.build = std::move(build).value();
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1), true);
        if (!pre) {
            return std::move(pre).error();
        }
        version.pre_release = std::move(pre).value();
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    std::string_view names[] = {"major", "minor", "patch"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) {
            return Error{"expected MAJOR.MINOR.PATCH"};
        }
        auto number = core_number(text.substr(0, dot), names[i]);
        if (!number) {
            return std::move(number).error();
        }
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

const EmbeddedAsset* EmbeddedAssets::find(std::string_view key) const noexcept {
    for (const auto& entry : entries) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

EmbeddedAssets prepare_assets() {
    EmbeddedAssets assets;
    assets.entries.push_back(
        EmbeddedAsset{"/index.html", std::string_view(reinterpret_cast<const char*>(embedded::index_html),
                                                      embedded::index_html_size)});
    return assets;
}

WindowRecord main_window_record() {
    WindowRecord record;
    record.label = "main";
    record.create = false;
    // The start URL is a constant built from a validated host; it always parses.
    auto start = url::Url::parse("https://" + std::string(production_host) + "/login");
    if (!start) {
        throw std::logic_error("the compiled start URL does not parse: " + start.error().message);
    }
    record.url = ExternalUrl{std::move(start).value()};
    record.user_agent = std::string(platform_user_agent());
    record.center = true;
    record.width = 1280;
    record.height = 850;
    record.min_width = 350;
    record.min_height = 500;
    record.title = std::string(product_name);
    record.devtools = false;
    return record;
}

Config make_config(EmbeddedAssets assets) {
    Config config;
    config.schema = std::nullopt;
    config.product_name = std::string(product_name);
    config.main_binary_name = std::string(executable_name);
    config.version = std::string(version_text);
    config.identifier = std::string(identifier);

    config.app.windows.push_back(main_window_record());
    config.app.security = SecuritySettings{};
    config.app.grants = GrantTables{};
    config.app.permission_catalogue = permission_catalogue();

    config.build.frontend_dist = "../dist";
    config.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.icns", "icons/icon.ico"};

    config.package.name = std::string(product_name);
    auto version = parse_semver(version_text);
    if (!version) {
        throw std::logic_error("the compiled version does not parse: " + version.error().message);
    }
    config.package.version = std::move(version).value();
    config.package.package_name = std::string(executable_name);

    config.assets = std::move(assets);
    return config;
}

} // namespace korvid::config
