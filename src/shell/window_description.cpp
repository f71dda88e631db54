// Window and web-view descriptions from a window record: which record fields each builder reads.
#include "shell/window.h"

namespace korvid::shell {

Result<WindowDescription> window_from_record(const config::WindowRecord& record, App& /*app*/) {
    // The client builds its one window before any other exists, so a parent label can never be found;
    // refusing it here keeps a dangling parent from reaching a toolkit.
    if (record.parent) {
        return Error{"parent window \"" + *record.parent + "\" not found"};
    }
    return WindowDescription{
        .label = record.label,
        .title = record.title,
        .width = record.width,
        .height = record.height,
        .min_width = record.min_width,
        .min_height = record.min_height,
        .max_width = record.max_width,
        .max_height = record.max_height,
        .position = record.x && record.y ? std::optional(config::LogicalPosition{*record.x, *record.y})
                                         : std::nullopt,
        .center = record.center,
        .resizable = record.resizable,
        .maximizable = record.maximizable,
        .minimizable = record.minimizable,
        .closable = record.closable,
        .fullscreen = record.fullscreen,
        .focus = record.focus,
        .focusable = record.focusable,
        .maximized = record.maximized,
        .visible = record.visible,
        .decorations = record.decorations,
        .always_on_top = record.always_on_top,
        .content_protected = record.content_protected,
        .skip_taskbar = record.skip_taskbar,
        .no_redirection_bitmap = record.no_redirection_bitmap,
    };
}

WebviewDescription webview_from_record(const config::WindowRecord& record) {
    return WebviewDescription{
        .label = record.label,
        .url = record.url,
        .user_agent = record.user_agent,
        .additional_browser_args = record.additional_browser_args,
        .proxy_url = record.proxy_url,
        .data_directory = record.data_directory,
        .drag_drop_enabled = record.drag_drop_enabled,
        .incognito = record.incognito,
        .zoom_hotkeys_enabled = record.zoom_hotkeys_enabled,
        .browser_extensions_enabled = record.browser_extensions_enabled,
        .javascript_disabled = record.javascript_disabled,
        .general_autofill_enabled = record.general_autofill_enabled,
        .scroll_bar_style = record.scroll_bar_style,
        .on_navigation = {},
        .navigation_rule = {},
        .on_new_window = {},
    };
}

} // namespace korvid::shell
