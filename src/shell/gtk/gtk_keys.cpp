// Browser keys on Linux. WebKitGTK hands the window every key the page leaves unhandled (it reports
// back from the web process first), so a controller on the window in the bubble phase sees exactly
// those: a page that takes a key for itself keeps it, as it would in a browser. The find bar floats
// over the top right of the window's content; its own field sees Enter and Escape first.
#include "shell/browser_keys.h"
#include "shell/gtk/g_object_ptr.h"
#include "shell/gtk/gtk_keys.h"
#include "shell/gtk/gtk_texts.h"

#include <deque>
#include <string>
#include <string_view>

namespace korvid::shell::gtk {
namespace {

// Every frame's matches count; more than this many is not worth counting one by one.
constexpr guint most_matches_counted = 10000;

struct Keys {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* count = nullptr;
    FindPosition position;
    // The find operations still waiting for the engine's answer, oldest first: the engine answers
    // them in order, and only the answer says how many matches there are.
    std::deque<BrowserCommand> pending;
    bool printing = false;
    g_object_ptr<GSimpleAction> undo;
    g_object_ptr<GSimpleAction> redo;
};

Key key_of(guint keyval) {
    switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_F3:
        return Key::f3;
    case GDK_KEY_F5:
        return Key::f5;
    case GDK_KEY_r:
        return Key::r;
    case GDK_KEY_f:
        return Key::f;
    case GDK_KEY_p:
        return Key::p;
    case GDK_KEY_z:
        return Key::z;
    case GDK_KEY_y:
        return Key::y;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return Key::left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return Key::right;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return Key::enter;
    case GDK_KEY_Escape:
        return Key::escape;
    default:
        return Key::other;
    }
}

// The key as the table knows it. With a layout whose letters are not Latin (Cyrillic, Greek), Ctrl+R is
// the key that says R in the first layout, as GTK's own shortcuts take it.
Key key_of(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state) {
    Key key = key_of(keyval);
    if (key != Key::other || gtk_event_controller_key_get_group(controller) == 0) {
        return key;
    }
    GdkDisplay* display = gtk_widget_get_display(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    guint first_layout = 0;
    if (gdk_display_translate_key(display, keycode, state, 0, &first_layout, nullptr, nullptr, nullptr)) {
        return key_of(first_layout);
    }
    return key;
}

Modifiers modifiers_of(GdkModifierType state) {
    auto modifiers = Modifiers::none;
    if (state & GDK_CONTROL_MASK) {
        modifiers = modifiers | Modifiers::control;
    }
    if (state & GDK_SHIFT_MASK) {
        modifiers = modifiers | Modifiers::shift;
    }
    if (state & GDK_ALT_MASK) {
        modifiers = modifiers | Modifiers::alt;
    }
    if (state & GDK_SUPER_MASK) {
        modifiers = modifiers | Modifiers::super;
    }
    return modifiers;
}

bool find_bar_open(const Keys& keys) { return gtk_widget_get_visible(keys.bar); }

bool focus_in_find_bar(const Keys& keys) {
    GtkWidget* focus = gtk_window_get_focus(keys.window);
    return focus != nullptr && (focus == keys.bar || gtk_widget_is_ancestor(focus, keys.bar));
}

std::string replace(std::string text, std::string_view name, unsigned value) {
    if (auto at = text.find(name); at != std::string::npos) {
        text.replace(at, name.size(), std::to_string(value));
    }
    return text;
}

void show_position(Keys& keys) {
    std::string text;
    if (gtk_editable_get_text(GTK_EDITABLE(keys.entry))[0] == '\0') {
        text.clear();
    } else if (keys.position.count() == 0) {
        text = texts::find_no_matches;
    } else {
        text = replace(replace(std::string(texts::find_matches), "{current}", keys.position.current()), "{count}",
                       keys.position.count());
    }
    gtk_label_set_text(GTK_LABEL(keys.count), text.c_str());
}

WebKitFindController* finder(const Keys& keys) { return webkit_web_view_get_find_controller(keys.view); }

void search(Keys& keys) {
    const char* text = gtk_editable_get_text(GTK_EDITABLE(keys.entry));
    if (text[0] == '\0') {
        webkit_find_controller_search_finish(finder(keys));
        keys.position.not_found();
        show_position(keys);
        return;
    }
    keys.pending.push_back(BrowserCommand::find);
    webkit_find_controller_search(
        finder(keys), text,
        static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND),
        most_matches_counted);
}

void step(Keys& keys, BrowserCommand direction) {
    if (gtk_editable_get_text(GTK_EDITABLE(keys.entry))[0] == '\0') {
        return;
    }
    // A step before the search has any match would only repeat the search's "not found".
    if (keys.pending.empty() && keys.position.count() == 0) {
        return;
    }
    keys.pending.push_back(direction);
    if (direction == BrowserCommand::find_next) {
        webkit_find_controller_search_next(finder(keys));
    } else {
        webkit_find_controller_search_previous(finder(keys));
    }
}

void on_found(WebKitFindController*, guint count, gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    const auto operation = keys.pending.empty() ? BrowserCommand::find : keys.pending.front();
    if (!keys.pending.empty()) {
        keys.pending.pop_front();
    }
    if (operation == BrowserCommand::find || count != keys.position.count()) {
        keys.position.found(count);
    } else if (operation == BrowserCommand::find_next) {
        keys.position.next();
    } else {
        keys.position.previous();
    }
    show_position(keys);
}

void on_not_found(WebKitFindController*, gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    if (!keys.pending.empty()) {
        keys.pending.pop_front();
    }
    keys.position.not_found();
    show_position(keys);
}

void open_find_bar(Keys& keys) {
    const bool was_open = find_bar_open(keys);
    gtk_widget_set_visible(keys.bar, TRUE);
    gtk_widget_grab_focus(keys.entry);
    gtk_editable_select_region(GTK_EDITABLE(keys.entry), 0, -1);
    // Reopened with the last text: its matches are shown again.
    if (!was_open) {
        search(keys);
    }
}

void close_find_bar(Keys& keys) {
    if (!find_bar_open(keys)) {
        return;
    }
    gtk_widget_set_visible(keys.bar, FALSE);
    webkit_find_controller_search_finish(finder(keys));
    keys.position.not_found();
    gtk_widget_grab_focus(GTK_WIDGET(keys.view));
}

// The print dialog runs its own loop until it closes, so it is opened once the key has been handled.
void print(Keys& keys) {
    if (keys.printing) {
        return;
    }
    keys.printing = true;
    g_idle_add_once(
        +[](gpointer data) {
            auto& keys = *static_cast<Keys*>(data);
            auto operation = g_object_ptr<WebKitPrintOperation>::adopt(webkit_print_operation_new(keys.view));
            webkit_print_operation_run_dialog(operation.get(), keys.window);
            keys.printing = false;
        },
        &keys);
}

bool run(Keys& keys, BrowserCommand command) {
    switch (command) {
    case BrowserCommand::none:
        return false;
    case BrowserCommand::reload:
        webkit_web_view_reload(keys.view);
        return true;
    case BrowserCommand::reload_bypass_cache:
        webkit_web_view_reload_bypass_cache(keys.view);
        return true;
    case BrowserCommand::back:
        if (webkit_web_view_can_go_back(keys.view)) {
            webkit_web_view_go_back(keys.view);
        }
        return true;
    case BrowserCommand::forward:
        if (webkit_web_view_can_go_forward(keys.view)) {
            webkit_web_view_go_forward(keys.view);
        }
        return true;
    case BrowserCommand::find:
        open_find_bar(keys);
        return true;
    case BrowserCommand::find_next:
    case BrowserCommand::find_previous:
        step(keys, command);
        return true;
    case BrowserCommand::close_find:
        close_find_bar(keys);
        return true;
    case BrowserCommand::print:
        print(keys);
        return true;
    case BrowserCommand::undo:
        webkit_web_view_execute_editing_command(keys.view, WEBKIT_EDITING_COMMAND_UNDO);
        return true;
    case BrowserCommand::redo:
        webkit_web_view_execute_editing_command(keys.view, WEBKIT_EDITING_COMMAND_REDO);
        return true;
    }
    return false;
}

// Keys that reach the window: those the page left unhandled, and those the find bar's field passed on.
gboolean on_window_key(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state,
                       gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    const KeyContext context{focus_in_find_bar(keys) ? KeyTarget::find_field : KeyTarget::page,
                             find_bar_open(keys)};
    return run(keys, browser_command(key_of(controller, keyval, keycode, state), modifiers_of(state), context));
}

// Keys in the find bar, before its field: Enter steps through the matches, Escape closes the bar.
gboolean on_find_bar_key(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state,
                         gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    const auto command = browser_command(key_of(controller, keyval, keycode, state), modifiers_of(state),
                                         KeyContext{KeyTarget::find_field, true});
    switch (command) {
    case BrowserCommand::find_next:
    case BrowserCommand::find_previous:
    case BrowserCommand::close_find:
        return run(keys, command);
    default:
        return FALSE;
    }
}

// The mouse's back and forward buttons never reach the page: WebKitGTK would pass them on as presses
// of the main button.
void add_history_button(Keys& keys, unsigned button) {
    GtkGesture* gesture = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), button);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
    g_signal_connect(gesture, "pressed", G_CALLBACK(+[](GtkGestureClick* click, int, double, double, gpointer) {
                         gtk_gesture_set_state(GTK_GESTURE(click), GTK_EVENT_SEQUENCE_CLAIMED);
                     }),
                     nullptr);
    g_signal_connect(gesture, "released",
                     G_CALLBACK(+[](GtkGestureClick* click, int, double, double, gpointer data) {
                         const auto button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(click));
                         run(*static_cast<Keys*>(data), browser_command_for_button(button));
                     }),
                     &keys);
    gtk_widget_add_controller(GTK_WIDGET(keys.window), GTK_EVENT_CONTROLLER(gesture));
}

GtkWidget* icon_button(const char* icon, std::string_view tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, std::string(tooltip).c_str());
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_widget_add_css_class(button, "flat");
    return button;
}

void build_find_bar(Keys& keys) {
    keys.bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_name(keys.bar, "find-bar");
    gtk_widget_add_css_class(keys.bar, "toolbar");
    gtk_widget_add_css_class(keys.bar, "background");
    gtk_widget_add_css_class(keys.bar, "frame");
    gtk_widget_set_halign(keys.bar, GTK_ALIGN_END);
    gtk_widget_set_valign(keys.bar, GTK_ALIGN_START);
    gtk_widget_set_margin_end(keys.bar, 16);

    keys.entry = gtk_search_entry_new();
    g_object_set(keys.entry, "placeholder-text", std::string(texts::find_placeholder).c_str(), nullptr);
    gtk_search_entry_set_search_delay(GTK_SEARCH_ENTRY(keys.entry), 100);
    gtk_editable_set_width_chars(GTK_EDITABLE(keys.entry), 24);
    g_signal_connect_swapped(keys.entry, "search-changed",
                             G_CALLBACK(+[](Keys* k) { search(*k); }), &keys);
    keys.count = gtk_label_new(nullptr);
    gtk_label_set_width_chars(GTK_LABEL(keys.count), 10);
    gtk_widget_add_css_class(keys.count, "dim-label");

    GtkWidget* previous = icon_button("go-up-symbolic", texts::find_previous);
    GtkWidget* next = icon_button("go-down-symbolic", texts::find_next);
    GtkWidget* close = icon_button("window-close-symbolic", texts::find_close);
    g_signal_connect_swapped(previous, "clicked",
                             G_CALLBACK(+[](Keys* k) { step(*k, BrowserCommand::find_previous); }), &keys);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](Keys* k) { step(*k, BrowserCommand::find_next); }),
                             &keys);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](Keys* k) { close_find_bar(*k); }), &keys);

    for (GtkWidget* child : {keys.entry, keys.count, previous, next, close}) {
        gtk_box_append(GTK_BOX(keys.bar), child);
    }
    GtkEventController* bar_keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(bar_keys, GTK_PHASE_CAPTURE);
    g_signal_connect(bar_keys, "key-pressed", G_CALLBACK(on_find_bar_key), &keys);
    gtk_widget_add_controller(keys.bar, bar_keys);
    gtk_widget_set_visible(keys.bar, FALSE);

    // The bar floats over the window's content, which keeps its size and place.
    GtkWidget* content = gtk_window_get_child(keys.window);
    g_object_ref(content);
    gtk_window_set_child(keys.window, nullptr);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), content);
    g_object_unref(content);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), keys.bar);
    gtk_window_set_child(keys.window, overlay);

    WebKitFindController* find = finder(keys);
    g_signal_connect(find, "found-text", G_CALLBACK(on_found), &keys);
    g_signal_connect(find, "failed-to-find-text", G_CALLBACK(on_not_found), &keys);
    // Another document has other matches: a find bar left open would count the old ones.
    g_signal_connect(keys.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             close_find_bar(*static_cast<Keys*>(data));
                         }
                     }),
                     &keys);
}

// The action's name is the engine's editing command.
g_object_ptr<GSimpleAction> editing_action(Keys& keys, const char* command) {
    auto action = g_object_ptr<GSimpleAction>::adopt(g_simple_action_new(command, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, gpointer view) {
                         webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view),
                                                                 g_action_get_name(G_ACTION(self)));
                     }),
                     keys.view);
    return action;
}

// The engine's menu for editable content has Cut, Copy and Paste but no Undo or Redo; they go first, as
// in the menus of other browsers, and are available when the editor says so.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    if (!webkit_hit_test_result_context_is_editable(hit)) {
        return FALSE;
    }
    WebKitEditorState* editor = webkit_web_view_get_editor_state(view);
    g_simple_action_set_enabled(keys.undo.get(), webkit_editor_state_is_undo_available(editor));
    g_simple_action_set_enabled(keys.redo.get(), webkit_editor_state_is_redo_available(editor));
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_from_gaction(
                                          G_ACTION(keys.redo.get()), std::string(texts::menu_redo).c_str(), nullptr));
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_from_gaction(
                                          G_ACTION(keys.undo.get()), std::string(texts::menu_undo).c_str(), nullptr));
    return FALSE;
}

} // namespace

void add_browser_keys(GtkWindow* window, WebKitWebView* view) {
    auto* keys = new Keys{};
    keys->window = window;
    keys->view = view;
    // The window owns the state: it outlives every signal that can reach it.
    g_object_set_data_full(G_OBJECT(window), "korvid-browser-keys", keys,
                           [](gpointer data) { delete static_cast<Keys*>(data); });
    build_find_bar(*keys);

    GtkEventController* window_keys = gtk_event_controller_key_new();
    g_signal_connect(window_keys, "key-pressed", G_CALLBACK(on_window_key), keys);
    gtk_widget_add_controller(GTK_WIDGET(window), window_keys);
    add_history_button(*keys, 8);
    add_history_button(*keys, 9);

    keys->undo = editing_action(*keys, WEBKIT_EDITING_COMMAND_UNDO);
    keys->redo = editing_action(*keys, WEBKIT_EDITING_COMMAND_REDO);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), keys);
}

} // namespace korvid::shell::gtk
