// The window record: the settings of one window and of the web view that fills it, as a plain value.
// The configuration's window list holds records of this type; the shell's builders read them, and
// whoever needs to adjust one adjusts a copy.
#pragma once

#include "url/url.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvid::config {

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

// The fields stand in the order of the configuration's keys, each named after its key (the key
// "dragDropEnabled" is the field drag_drop_enabled). Sizes and positions are logical pixels. A
// default-constructed record holds the shell's defaults for keys left out of a configuration. Some
// fields are read by no builder; they are part of the record all the same.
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

} // namespace korvid::config
