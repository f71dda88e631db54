// Window and web-view descriptions from a window record: which record fields each builder reads.
#include "shell/window.h"

namespace korvid::shell {

Result<WindowDescription> window_from_record(const config::WindowRecord& record, App& /*app*/) {
    // The client builds its one window before any other exists, so a parent label can never be found;
    // refusing it here keeps a dangling parent from reaching a toolkit.
    if (record.parent) {
        return Error{"parent window \"" + *record.parent + "\" not found"};
    }
    WindowDescription window;
    window.label = record.label;
    window.title = record.title;
    window.width = record.width;
    window.height = record.height;
    window.min_width = record.min_width;
    window.min_height = record.min_height;
    window.max_width = record.max_width;
    window.max_height = record.max_height;
    if (record.x && record.y) {
        window.position = config::LogicalPosition{*record.x, *record.y};
    }
    window.center = record.center;
    window.resizable = record.resizable;
    window.maximizable = record.maximizable;
    window.minimizable = record.minimizable;
    window.closable = record.closable;
    window.fullscreen = record.fullscreen;
    window.focus = record.focus;
    window.focusable = record.focusable;
    window.transparent = record.transparent;
    window.maximized = record.maximized;
    window.visible = record.visible;
    window.decorations = record.decorations;
    window.always_on_top = record.always_on_top;
    window.visible_on_all_workspaces = record.visible_on_all_workspaces;
    window.content_protected = record.content_protected;
    window.skip_taskbar = record.skip_taskbar;
    window.no_redirection_bitmap = record.no_redirection_bitmap;
    window.shadow = record.shadow;
    window.window_classname = record.window_classname;
    window.prevent_overflow = record.prevent_overflow;
    window.theme = record.theme;
    window.background_color = record.background_color;
    window.window_effects = record.window_effects;
    window.parent = record.parent;
    return window;
}

WebviewDescription webview_from_record(const config::WindowRecord& record) {
    // The address has no default (a URL is never empty), so the description is built whole.
    return WebviewDescription{
        .label = record.label,
        .url = record.url,
        .user_agent = record.user_agent,
        .additional_browser_args = record.additional_browser_args,
        .proxy_url = record.proxy_url,
        .data_directory = record.data_directory,
        .devtools = record.devtools,
        .background_throttling = record.background_throttling,
        .background_color = record.background_color,
        .window_effects = record.window_effects,
        .drag_drop_enabled = record.drag_drop_enabled,
        .focus = record.focus,
        .transparent = record.transparent,
        .accept_first_mouse = record.accept_first_mouse,
        .incognito = record.incognito,
        .zoom_hotkeys_enabled = record.zoom_hotkeys_enabled,
        .browser_extensions_enabled = record.browser_extensions_enabled,
        .use_https_scheme = record.use_https_scheme,
        .javascript_disabled = record.javascript_disabled,
        .allow_link_preview = record.allow_link_preview,
        .general_autofill_enabled = record.general_autofill_enabled,
        .scroll_bar_style = record.scroll_bar_style,
        .on_navigation = {},
        .navigation_host = {},
        .on_new_window = {},
    };
}

} // namespace korvid::shell
