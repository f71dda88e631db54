// The compiled permission catalogue. The shell's families are generated from their operation lists; the
// opener's family is written out, since one of its permissions carries a scope.
#include "config/permission_catalogue.h"

#include <string_view>

namespace korvid::config {
namespace {

// The operations of each family of the shell, separated by spaces. Every operation yields two
// permissions, "allow-<op>" and "deny-<op>" (underscores as dashes). The default set lists the
// operations that only read state.
struct FamilySource {
    // Becomes the family's key unchanged. The views point at string literals, so an entry owns
    // nothing and its text lives as long as the program.
    std::string_view key;
    std::string_view operations;
    // Spelled with underscores, like the full list. Nothing checks one list against the other: a
    // name found only here would put an "allow-" reference in the default set with no such
    // permission in the family.
    std::string_view default_operations;
};

// The order of the entries is the order of the families in the catalogue. Adjacent literals are
// joined by the compiler with nothing between them, so each piece that is followed by another must
// end in a space; without it the last name of one line and the first of the next would fuse into a
// single operation.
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

// Cuts the text at single spaces and returns owned copies, in order and with duplicates kept. An
// empty text gives an empty list.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    while (!text.empty()) {
        auto space = text.find(' ');
        // With no space left, find gives npos and substr takes the whole remainder, which is how
        // the last word is picked up.
        auto word = text.substr(0, space);
        // A leading or doubled space yields an empty word, dropped here so that no permission is
        // named just "allow-".
        if (!word.empty()) {
            words.emplace_back(word);
        }
        // Must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be removed
        // and the loop would never end.
        if (space == std::string_view::npos) {
            break;
        }
        text.remove_prefix(space + 1);
    }
    return words;
}

// Used for permission identifiers only: "set_icon_as_template" becomes "set-icon-as-template",
// while the allow and deny lists keep the underscores.
std::string dashed(std::string_view operation) {
    std::string out(operation);
    for (char& c : out) {
        if (c == '_') {
            c = '-';
        }
    }
    return out;
}

// Expands one table entry. "listen unlisten emit emit_to" gives eight permissions, four allowing
// and then four denying; "allow-emit-to" allows the operation "emit_to" and denies nothing.
PermissionFamily shell_family(const FamilySource& source) {
    PermissionFamily family;
    family.key = std::string(source.key);
    auto operations = split_words(source.operations);
    for (const auto& operation : operations) {
        family.permissions.push_back(Permission{"allow-" + dashed(operation), {operation}, {}, std::nullopt});
    }
    // A second loop, so that all denials follow all allowances. Families compare their permissions
    // as vectors, so a different order would make them unequal.
    for (const auto& operation : operations) {
        family.permissions.push_back(Permission{"deny-" + dashed(operation), {}, {operation}, std::nullopt});
    }
    family.default_set.identifier = "default";
    // Only "allow-" names enter the default set. For core:tray, "new get_by_id remove_by_id rect"
    // gives allow-new, allow-get-by-id, allow-remove-by-id and allow-rect.
    for (const auto& operation : split_words(source.default_operations)) {
        family.default_set.permissions.push_back("allow-" + dashed(operation));
    }
    return family;
}

// Has no permissions of its own: its default set refers to the default sets of other families,
// each written as the family's key followed by ":default". The list is kept by hand, so a family
// added to the shell table joins it only if it is added here too. Its order is not the table's
// order.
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

// The scope of the opener's "allow-default-urls" permission: the addresses its open-url operation would
// take from a page granted that permission. No page is granted anything, so this scope is never in
// force. It is not the client's hand-off rule: that lives in lib/policy (and takes sms: too) and never
// reads the catalogue.
Scope opener_default_urls_scope() {
    // The innermost braces are one key and value, the next pair is a scope entry, and the four
    // entries form the allow list. The empty braces at the end are the deny list.
    return Scope{{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
                 {}};
}

PermissionFamily opener_family() {
    PermissionFamily family;
    family.key = "opener";
    // The first six pair each operation with an allowing and a denying permission and carry no
    // scope. The last names no operation at all and carries only the scope.
    family.permissions = {
        Permission{"allow-open-url", {"open_url"}, {}, std::nullopt},
        Permission{"allow-open-path", {"open_path"}, {}, std::nullopt},
        Permission{"allow-reveal-item-in-dir", {"reveal_item_in_dir"}, {}, std::nullopt},
        Permission{"deny-open-url", {}, {"open_url"}, std::nullopt},
        Permission{"deny-open-path", {}, {"open_path"}, std::nullopt},
        Permission{"deny-reveal-item-in-dir", {}, {"reveal_item_in_dir"}, std::nullopt},
        Permission{"allow-default-urls", {}, {}, opener_default_urls_scope()},
    };
    family.default_set.identifier = "default";
    // Opening a path is left out of the defaults, though a permission for it exists. The scope is
    // a separate permission, so it has to be listed beside allow-open-url.
    family.default_set.permissions = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
    return family;
}

} // namespace

// Builds a fresh catalogue on each call, which the caller owns: one core family, nine from the
// table and the opener, eleven in all.
std::vector<PermissionFamily> permission_catalogue() {
    std::vector<PermissionFamily> catalogue;
    catalogue.push_back(core_family());
    for (const auto& source : shell_families) {
        catalogue.push_back(shell_family(source));
    }
    catalogue.push_back(opener_family());
    return catalogue;
}

} // namespace korvid::config
