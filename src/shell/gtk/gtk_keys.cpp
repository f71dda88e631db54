// Browser keys on Linux. WebKitGTK hands the window every key the page leaves unhandled (it reports
// back from the web process first), so a controller on the window in the bubble phase sees exactly
// those: a page that takes a key for itself keeps it, as it would in a browser. The history keys are
// the exception (browser_keys.h says why): a controller in the capture phase takes them first. The find
// bar's own keys (Enter, Escape) reach it before its field.
#include "shell/gtk/gtk_keys.h"

#include "shell/browser_keys.h"
#include "shell/gtk/gtk_edit_menu.h"
#include "shell/gtk/gtk_find_bar.h"
#include "shell/gtk/gtk_policy.h"
#include "shell/gtk/gtk_print.h"

namespace korvid::shell::gtk {
namespace {

// The window's keys and what they work: the find bar, the print dialog and the editing menu are its parts.
struct Keys {
    Keys(GtkWindow* window, WebKitWebView* view)
        : window(window), view(view), find_bar(window, view), print(window, view), edit_menu(view) {}
    GtkWindow* window;
    WebKitWebView* view;
    FindBar find_bar;
    PrintDialog print;
    EditMenu edit_menu;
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
        keys.find_bar.open();
        return true;
    case BrowserCommand::find_next:
    case BrowserCommand::find_previous:
        keys.find_bar.step(command);
        return true;
    case BrowserCommand::close_find:
        keys.find_bar.close();
        return true;
    case BrowserCommand::print:
        keys.print.show();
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
    const KeyContext context{keys.find_bar.has_focus() ? KeyTarget::find_field : KeyTarget::page,
                             keys.find_bar.is_open()};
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
    return run(keys, browser_command(key, modifiers, KeyContext{KeyTarget::page, keys.find_bar.is_open()}));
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

} // namespace

bool keys_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    if (Keys* keys = keys_of(view)) {
        keys->edit_menu.add_to(view, menu, hit);
    }
    return false;
}

void keys_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
    // Another document has other matches: a find bar left open would count the old ones.
    if (Keys* keys = keys_of(view); keys != nullptr && event == WEBKIT_LOAD_COMMITTED) {
        keys->find_bar.close();
    }
}

void add_browser_keys(GtkWindow* window, WebKitWebView* view) {
    auto* keys = new Keys(window, view);
    // The window owns the state: it outlives every signal that can reach it.
    g_object_set_data_full(G_OBJECT(window), keys_key, keys,
                           [](gpointer data) { delete static_cast<Keys*>(data); });
    g_object_set_data(G_OBJECT(view), keys_key, keys);

    GtkEventController* first_keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(first_keys, GTK_PHASE_CAPTURE);
    g_signal_connect(first_keys, "key-pressed", G_CALLBACK(on_window_key_first), keys);
    gtk_widget_add_controller(GTK_WIDGET(window), first_keys);
    GtkEventController* window_keys = gtk_event_controller_key_new();
    g_signal_connect(window_keys, "key-pressed", G_CALLBACK(on_window_key), keys);
    gtk_widget_add_controller(GTK_WIDGET(window), window_keys);
    GtkEventController* bar_keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(bar_keys, GTK_PHASE_CAPTURE);
    g_signal_connect(bar_keys, "key-pressed", G_CALLBACK(on_find_bar_key), keys);
    gtk_widget_add_controller(keys->find_bar.widget(), bar_keys);
    add_history_button(*keys, 8);
    add_history_button(*keys, 9);
}

} // namespace korvid::shell::gtk
