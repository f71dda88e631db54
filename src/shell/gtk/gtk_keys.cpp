// Browser keys on Linux. WebKitGTK hands the window every key the page leaves unhandled (it reports
// back from the web process first), so a controller on the window in the bubble phase sees exactly
// those: a page that takes a key for itself keeps it, as it would in a browser. The history keys are
// the exception (browser_keys.h says why): a controller in the capture phase takes them first. The find bar
// floats over the top right of the window's content; its own field sees Enter and Escape first.
#include "shell/gtk/gtk_keys.h"

#include "base/g_ptr.h"
#include "shell/browser_keys.h"
#include "shell/gtk/gtk_policy.h"
#include "shell/gtk/gtk_script.h"
#include "shell/gtk/gtk_texts.h"

#include <gtk/gtkunixprint.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvid::shell::gtk {
namespace {

// Every frame's matches count; more than this many is not worth counting one by one.
constexpr guint most_matches_counted = 10000;
constexpr const char* find_script_world = "korvid-find";

struct Keys {
    ~Keys() { g_cancellable_cancel(cancellable.get()); }
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* count = nullptr;
    FindPosition position;
    // The find operations still waiting for the engine's answer, oldest first, each with the text it
    // looked for: the engine answers them in order, and only the answer says how many matches there are.
    struct Operation {
        BrowserCommand command;
        std::string text;
    };
    std::deque<Operation> pending;
    // Searches whose selection clearing is still under way: a step now would step through the last text.
    unsigned searches_starting = 0;
    GtkWindow* print_dialog = nullptr;
    g_ptr<GSimpleAction> undo;
    g_ptr<GSimpleAction> redo;
    // Ends the find bar's script calls still under way when the window goes.
    g_ptr<GCancellable> cancellable = g_ptr<GCancellable>::adopt(g_cancellable_new());
};

// The view's keys, which the window owns (the view is only told where they are).
constexpr const char* keys_key = "korvid-browser-keys";

Keys* keys_of(WebKitWebView* view) {
    return static_cast<Keys*>(g_object_get_data(G_OBJECT(view), keys_key));
}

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
    GdkDisplay* display =
        gtk_widget_get_display(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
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

bool find_bar_open(const Keys& keys) {
    return gtk_widget_get_visible(keys.bar);
}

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
        text = replace(replace(std::string(texts::find_matches), "{current}", keys.position.current()),
                       "{count}", keys.position.count());
    }
    gtk_label_set_text(GTK_LABEL(keys.count), text.c_str());
}

WebKitFindController* finder(const Keys& keys) {
    return webkit_web_view_get_find_controller(keys.view);
}

std::string field_text(const Keys& keys) {
    return gtk_editable_get_text(GTK_EDITABLE(keys.entry));
}

void start_search(Keys& keys, const std::string& text) {
    keys.pending.push_back({BrowserCommand::find, text});
    webkit_find_controller_search(
        finder(keys), text.c_str(),
        static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND),
        most_matches_counted);
}

// The engine reports how many matches there are but not which of them it shows, and it starts looking
// after the page's selection (a click leaves one). Without a selection it starts at the top of the
// document, so the first match shown is match 1 and each step is one on: the bar's "n of m" is then
// exact. The selection would be replaced by the match found anyway; clearing it first (in a script
// world of our own, which the page cannot see) only moves where the search starts.
void search(Keys& keys) {
    auto text = field_text(keys);
    if (text.empty()) {
        webkit_find_controller_search_finish(finder(keys));
        keys.position.not_found();
        show_position(keys);
        return;
    }
    ++keys.searches_starting;
    // Cancelled: the window, and the state `keys` is, are gone.
    evaluate_in_world(keys.view, "getSelection().removeAllRanges()", find_script_world,
                      keys.cancellable.get(), [&keys, text = std::move(text)](g_ptr<JSCValue>) {
                          --keys.searches_starting;
                          // Text typed since has a search of its own on the way; a closed bar searches
                          // nothing.
                          if (text == field_text(keys) && find_bar_open(keys)) {
                              start_search(keys, text);
                          }
                      });
}

void step(Keys& keys, BrowserCommand direction) {
    // A step needs the search of the text in the field to have started, and something to step through.
    if (field_text(keys).empty() || keys.searches_starting != 0 ||
        (keys.pending.empty() && keys.position.count() == 0)) {
        return;
    }
    keys.pending.push_back({direction, field_text(keys)});
    if (direction == BrowserCommand::find_next) {
        webkit_find_controller_search_next(finder(keys));
    } else {
        webkit_find_controller_search_previous(finder(keys));
    }
}

// The engine answers each operation in turn. An answer for text no longer in the field is left alone.
std::optional<Keys::Operation> answered(Keys& keys) {
    if (keys.pending.empty()) {
        return std::nullopt;
    }
    auto operation = std::move(keys.pending.front());
    keys.pending.pop_front();
    if (operation.text != field_text(keys)) {
        return std::nullopt;
    }
    return operation;
}

void on_found(WebKitFindController*, guint count, gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    auto operation = answered(keys);
    if (!operation) {
        return;
    }
    // Only a new search counts the matches; a step reports just the one it moved to.
    if (operation->command == BrowserCommand::find || keys.position.count() == 0) {
        keys.position.found(count);
    } else if (operation->command == BrowserCommand::find_next) {
        keys.position.next();
    } else {
        keys.position.previous();
    }
    show_position(keys);
}

void on_not_found(WebKitFindController*, gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    if (answered(keys)) {
        keys.position.not_found();
        show_position(keys);
    }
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

void on_print_response(GtkDialog* dialog, int response, gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    if (response == GTK_RESPONSE_OK) {
        auto* chosen = GTK_PRINT_UNIX_DIALOG(dialog);
        auto settings = g_ptr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(chosen));
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(chosen)) {
            gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
        }
        WebKitPrintOperation* operation = webkit_print_operation_new(keys.view);
        webkit_print_operation_set_print_settings(operation, settings.get());
        webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(chosen));
        // The operation lives until the engine has finished with it, whatever the outcome.
        g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* self, gpointer) {
                             [[maybe_unused]] auto finished = g_ptr<WebKitPrintOperation>::adopt(self);
                         }),
                         nullptr);
        webkit_print_operation_print(operation);
    }
    keys.print_dialog = nullptr;
    gtk_window_destroy(GTK_WINDOW(dialog));
}

// GTK's print dialog, run by the window rather than by webkit_print_operation_run_dialog: the engine's
// own runs a loop of its own until the dialog closes, and destroys the dialog a second time when it was
// closed with Escape or its close button. The engine then prints with what the user chose.
void print(Keys& keys) {
    if (keys.print_dialog != nullptr) {
        gtk_window_present(keys.print_dialog);
        return;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, keys.window);
    auto* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_manual_capabilities(
        chooser,
        static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                          GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                          GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                                          GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // Closing only hides it: the response handler destroys it, once.
    gtk_window_set_hide_on_close(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_print_response), &keys);
    keys.print_dialog = GTK_WINDOW(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

bool run(Keys& keys, BrowserCommand command) {
    switch (command) {
    case BrowserCommand::none:
        return false;
    case BrowserCommand::reload:
        reload_window(keys.view);
        return true;
    case BrowserCommand::reload_bypass_cache:
        reload_window(keys.view, true);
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
    return run(keys,
               browser_command(key_of(controller, keyval, keycode, state), modifiers_of(state), context));
}

// Keys the window takes before the page has them.
gboolean on_window_key_first(GtkEventControllerKey* controller, guint keyval, guint keycode,
                             GdkModifierType state, gpointer data) {
    auto& keys = *static_cast<Keys*>(data);
    const Key key = key_of(controller, keyval, keycode, state);
    const Modifiers modifiers = modifiers_of(state);
    if (!taken_before_page(key, modifiers)) {
        return FALSE;
    }
    return run(keys, browser_command(key, modifiers, KeyContext{KeyTarget::page, find_bar_open(keys)}));
}

// Keys in the find bar, before its field: Enter steps through the matches, Escape closes the bar.
gboolean on_find_bar_key(GtkEventControllerKey* controller, guint keyval, guint keycode,
                         GdkModifierType state, gpointer data) {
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
    g_signal_connect(gesture, "pressed",
                     G_CALLBACK(+[](GtkGestureClick* click, int, double, double, gpointer) {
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

// A screen reader reads a widget's label; an icon alone gives it none.
void set_accessible_label(GtkWidget* widget, std::string_view label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(label).c_str(), -1);
}

GtkWidget* icon_button(const char* icon, std::string_view tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, std::string(tooltip).c_str());
    set_accessible_label(button, tooltip);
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
    set_accessible_label(keys.entry, texts::find_placeholder);
    g_signal_connect_swapped(keys.entry, "search-changed", G_CALLBACK(+[](Keys* k) { search(*k); }), &keys);
    keys.count = gtk_label_new(nullptr);
    gtk_label_set_width_chars(GTK_LABEL(keys.count), 10);
    gtk_widget_add_css_class(keys.count, "dim-label");

    GtkWidget* previous = icon_button("go-up-symbolic", texts::find_previous);
    GtkWidget* next = icon_button("go-down-symbolic", texts::find_next);
    GtkWidget* close = icon_button("window-close-symbolic", texts::find_close);
    g_signal_connect_swapped(previous, "clicked",
                             G_CALLBACK(+[](Keys* k) { step(*k, BrowserCommand::find_previous); }), &keys);
    g_signal_connect_swapped(next, "clicked",
                             G_CALLBACK(+[](Keys* k) { step(*k, BrowserCommand::find_next); }), &keys);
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
    auto content = g_ptr<GtkWidget>::share(gtk_window_get_child(keys.window));
    gtk_window_set_child(keys.window, nullptr);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), content.get());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), keys.bar);
    gtk_window_set_child(keys.window, overlay);

    WebKitFindController* find = finder(keys);
    g_signal_connect(find, "found-text", G_CALLBACK(on_found), &keys);
    g_signal_connect(find, "failed-to-find-text", G_CALLBACK(on_not_found), &keys);
}

// The action's name is the engine's editing command.
g_ptr<GSimpleAction> editing_action(Keys& keys, const char* command) {
    auto action = g_ptr<GSimpleAction>::adopt(g_simple_action_new(command, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, gpointer view) {
                         webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view),
                                                                 g_action_get_name(G_ACTION(self)));
                     }),
                     keys.view);
    return action;
}

} // namespace

// The engine's menu for editable content has Cut, Copy and Paste but no Undo or Redo; they go first, as
// in the menus of other browsers, and are available when the editor says so.
bool keys_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    Keys* keys = keys_of(view);
    if (keys == nullptr || !webkit_hit_test_result_context_is_editable(hit)) {
        return false;
    }
    WebKitEditorState* editor = webkit_web_view_get_editor_state(view);
    g_simple_action_set_enabled(keys->undo.get(), webkit_editor_state_is_undo_available(editor));
    g_simple_action_set_enabled(keys->redo.get(), webkit_editor_state_is_redo_available(editor));
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_prepend(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(keys->redo.get()),
                                                        std::string(texts::menu_redo).c_str(), nullptr));
    webkit_context_menu_prepend(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(keys->undo.get()),
                                                        std::string(texts::menu_undo).c_str(), nullptr));
    return false;
}

void keys_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
    // Another document has other matches: a find bar left open would count the old ones.
    if (Keys* keys = keys_of(view); keys != nullptr && event == WEBKIT_LOAD_COMMITTED) {
        close_find_bar(*keys);
    }
}

namespace {

// A closed menu stays a hidden child of the view until the engine drops it, and the toolkit keeps aiming
// pointer motion at its window now and then: the next click then goes to the hidden menu and is lost
// (right after choosing an item that changed the page, about one right-click in five opened nothing).
// Once the menu has closed, its window goes; were the menu shown again, it would get a new one.
void on_context_menu_dismissed(WebKitWebView* view, gpointer) {
    g_idle_add_once(
        [](gpointer data) {
            const auto view = g_ptr<GtkWidget>::adopt(static_cast<GtkWidget*>(data));
            for (GtkWidget* child = gtk_widget_get_first_child(view.get()); child != nullptr;
                 child = gtk_widget_get_next_sibling(child)) {
                if (GTK_IS_POPOVER(child) && !gtk_widget_get_visible(child) &&
                    gtk_widget_get_realized(child)) {
                    gtk_widget_unrealize(child);
                }
            }
        },
        g_object_ref(view));
}

} // namespace

void add_browser_keys(GtkWindow* window, WebKitWebView* view) {
    auto* keys = new Keys{};
    keys->window = window;
    keys->view = view;
    // The window owns the state: it outlives every signal that can reach it.
    g_object_set_data_full(G_OBJECT(window), keys_key, keys,
                           [](gpointer data) { delete static_cast<Keys*>(data); });
    build_find_bar(*keys);

    GtkEventController* first_keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(first_keys, GTK_PHASE_CAPTURE);
    g_signal_connect(first_keys, "key-pressed", G_CALLBACK(on_window_key_first), keys);
    gtk_widget_add_controller(GTK_WIDGET(window), first_keys);
    GtkEventController* window_keys = gtk_event_controller_key_new();
    g_signal_connect(window_keys, "key-pressed", G_CALLBACK(on_window_key), keys);
    gtk_widget_add_controller(GTK_WIDGET(window), window_keys);
    add_history_button(*keys, 8);
    add_history_button(*keys, 9);

    keys->undo = editing_action(*keys, WEBKIT_EDITING_COMMAND_UNDO);
    keys->redo = editing_action(*keys, WEBKIT_EDITING_COMMAND_REDO);
    g_object_set_data(G_OBJECT(view), keys_key, keys);
    g_signal_connect(view, "context-menu-dismissed", G_CALLBACK(on_context_menu_dismissed), nullptr);
}

} // namespace korvid::shell::gtk
