// The configuration record: everything the client knows about itself, compiled in and built in memory
// at start. Read-only once built; whoever needs to adjust a window record adjusts a copy.
#pragma once

#include "base/result.h"
#include "url/url.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvid::config {

// ---- Window record -------------------------------------------------------------------------------

// Where a web view starts: an absolute external URL, or a path into the embedded assets.
struct ExternalUrl {
    url::Url url;
    friend bool operator==(const ExternalUrl&, const ExternalUrl&) = default;
};
struct AppPath {
    std::string path;
    friend bool operator==(const AppPath&, const AppPath&) = default;
};
using WebviewUrl = std::variant<ExternalUrl, AppPath>;

struct OverflowMargin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const OverflowMargin&, const OverflowMargin&) = default;
};
// Either "keep the window on screen" (a flag) or a margin to keep free.
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { default_style, fluent_overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };

struct LogicalPosition {
    double x = 0;
    double y = 0;
    friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct Color {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
    friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

// The settings of one window and its web view. A default-constructed record holds the shell's defaults
// for keys left out of a configuration.
struct WindowRecord {
    std::string label = "main";
    bool create = true;
    WebviewUrl url = AppPath{"index.html"};
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<PreventOverflow> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title;
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    bool no_redirection_bitmap = false;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::visible;
    std::optional<LogicalPosition> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<url::Url> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
    bool limit_navigations_to_app_bound_domains = false;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled = true;

    friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};

// The configuration keys of WindowRecord's fields, in declaration order.
extern const std::array<std::string_view, 63> window_record_keys;

// Each field as (key, value rendered as compact JSON-like text), in declaration order: "null" for an
// absent optional, true/false, numbers as written by %g, texts quoted, URLs as their serialisation.
// Tests compare this against the table of compiled values.
[[nodiscard]] std::vector<std::pair<std::string_view, std::string>> describe(const WindowRecord& record);

// ---- The rest of the record ------------------------------------------------------------------------

// The two service hosts, bare lower-case ASCII host names fixed when the program is built.
[[nodiscard]] std::string_view production_service_host() noexcept;
[[nodiscard]] std::string_view development_service_host() noexcept;

// The user agent of the main window record on Windows; the Linux build announces its own platform.
inline constexpr std::string_view windows_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 KorvidApp/windows";
inline constexpr std::string_view linux_user_agent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 KorvidApp/linux";
// The user agent compiled into the main window record of this build.
[[nodiscard]] std::string_view platform_user_agent() noexcept;

// ---- Security settings, grants and the permission catalogue ----

enum class Pattern { plain, isolation };

// A capability would grant permissions to windows; the client declares none.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> permissions;
    friend bool operator==(const Capability&, const Capability&) = default;
};

struct SecuritySettings {
    std::optional<std::string> content_security_policy;     // none: no policy on any page
    std::optional<std::string> dev_content_security_policy; // none in development builds either
    bool freeze_prototype = false;
    bool global_api_object = true; // every page receives the bridge's global API object
    Pattern pattern = Pattern::plain;
    std::optional<std::vector<std::string>> local_file_protocol_scope; // absent: no such protocol
    std::map<std::string, std::string> local_content_headers;          // no extra response header
    std::vector<Capability> capabilities;
    friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

// One entry of a scope: an object of keys to values, e.g. {"url": "https://*"}.
using ScopeEntry = std::vector<std::pair<std::string, std::string>>;
struct Scope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
    friend bool operator==(const Scope&, const Scope&) = default;
};

// The tables the shell decides every bridge request from, computed from the capabilities.
struct GrantTables {
    std::map<std::string, std::vector<std::string>> allowed_requests; // request name -> granted contexts
    std::map<std::string, std::vector<std::string>> refused_requests;
    std::map<std::string, Scope> operation_scopes;
    std::map<std::string, Scope> global_scopes;
    bool application_operations_in_tables = false;
    friend bool operator==(const GrantTables&, const GrantTables&) = default;
};

// A permission allows ("allow-...") or refuses ("deny-...") operations, or carries a scope.
struct Permission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<Scope> scope;
    friend bool operator==(const Permission&, const Permission&) = default;
};

struct PermissionSet {
    std::string identifier;               // "default"
    std::vector<std::string> permissions; // as referred to in the family's own files
    friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct PermissionFamily {
    std::string key; // "core:window", "opener", ...
    std::vector<Permission> permissions;
    PermissionSet default_set;
    friend bool operator==(const PermissionFamily&, const PermissionFamily&) = default;
};

// ---- Sections ----

struct ApplicationSection {
    std::vector<WindowRecord> windows;
    SecuritySettings security;
    GrantTables grants;
    std::vector<PermissionFamily> permission_catalogue;
};

struct BuildSection {
    std::optional<std::string> frontend_dist; // relative to the folder holding the configuration
    std::optional<std::string> dev_url;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
};

struct PackagingSection {
    std::vector<std::string> icons;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::vector<std::string> resources;
    std::vector<std::string> external_programs;
    std::vector<std::string> file_associations;
};

// ---- Package information ----

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};
// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-pre.release][+build.metadata].
[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// ---- Embedded assets ----

struct EmbeddedAsset {
    std::string key;        // "/index.html"
    std::string_view bytes; // static storage, compiled into the program
};
struct EmbeddedAssets {
    std::vector<EmbeddedAsset> entries;
    [[nodiscard]] const EmbeddedAsset* find(std::string_view key) const noexcept;
};
// The table of the embedded local content, prepared on the main thread before the record is built.
[[nodiscard]] EmbeddedAssets prepare_assets();

// ---- The configuration record ----

struct Config {
    std::optional<std::string> schema;
    std::optional<std::string> product_name;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> version;
    std::string identifier;
    ApplicationSection app;
    BuildSection build;
    PackagingSection packaging;
    std::map<std::string, std::string> plugins; // per-plugin settings; none
    PackageInfo package;
    EmbeddedAssets assets;
};

// The generated constructor: builds the whole record from compiled-in values. Allocates, so it may
// throw std::bad_alloc; the start-up sequence runs it on its own thread and reports that.
[[nodiscard]] Config make_config(EmbeddedAssets assets);

// The main window record exactly as the configuration compiles it.
[[nodiscard]] WindowRecord main_window_record();

} // namespace korvid::config
