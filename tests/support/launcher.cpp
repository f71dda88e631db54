// Another program on the desktop, over the client's window: a launcher (or a notification bubble) whose
// click starts a program, as a desktop's own launchers do. Its window fills the screen, so a click
// anywhere is a click on it. On a click it asks the desktop for a start-up token for the program it
// starts: on X11 a startup notification id with the click's time (as GIO makes one), on Wayland an activation
// token of the compositor's for the click's input serial and the launcher's surface. (GTK's own launch
// context asks for that token with no serial once the button is released, which a compositor that checks
// serials refuses to act on: the launcher asks itself, with the serial of the button's press.)
//
//     launcher
//
// Prints "active" once its window has the keyboard focus, "pointer" each time the pointer moves over it,
// "token <token>" for each click, and "inactive" when another window (the client's, brought forward)
// takes the focus.
#include "xdg-activation-v1-client-protocol.h"

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The launcher's own view of the Wayland seat: the activation interface and the serial of the pointer's
// last press.
struct Wayland {
    xdg_activation_v1* activation = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    std::uint32_t press_serial = 0;
    std::string token;
};
Wayland wayland;

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        static_cast<Wayland*>(data)->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}
const wl_registry_listener registry_listener{on_global, [](void*, wl_registry*, std::uint32_t) {}};

void on_button(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t,
               std::uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
        static_cast<Wayland*>(data)->press_serial = serial;
    }
}
const wl_pointer_listener pointer_listener{
    [](void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {},
    [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    on_button,
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
    static_cast<Wayland*>(data)->token = token;
}
const xdg_activation_token_v1_listener token_listener{on_token_done};

void watch_wayland(GdkDisplay* display) {
    if (!GDK_IS_WAYLAND_DISPLAY(display)) {
        return;
    }
    wl_display* connection = gdk_wayland_display_get_wl_display(display);
    wl_registry* registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &registry_listener, &wayland);
    wayland.seat = gdk_wayland_seat_get_wl_seat(gdk_display_get_default_seat(display));
    wayland.pointer = wl_seat_get_pointer(wayland.seat);
    wl_pointer_add_listener(wayland.pointer, &pointer_listener, &wayland);
    wl_display_roundtrip(connection);
}

std::string wayland_token(GtkWidget* widget) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    wl_display* connection = gdk_wayland_display_get_wl_display(display);
    GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(widget));
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(wayland.activation);
    wayland.token.clear();
    xdg_activation_token_v1_add_listener(token, &token_listener, &wayland);
    xdg_activation_token_v1_set_serial(token, wayland.press_serial, wayland.seat);
    xdg_activation_token_v1_set_surface(token, gdk_wayland_surface_get_wl_surface(surface));
    xdg_activation_token_v1_commit(token);
    while (wayland.token.empty() && wl_display_roundtrip(connection) >= 0) {
    }
    xdg_activation_token_v1_destroy(token);
    return wayland.token;
}

void on_click(GtkButton* button, gpointer) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(button));
    std::string token;
    if (wayland.activation != nullptr) {
        token = wayland_token(GTK_WIDGET(button));
    } else if (GDK_IS_X11_DISPLAY(display)) {
        // What GIO puts into DESKTOP_STARTUP_ID for a program a launcher starts: an id of the launcher's
        // own with the X server's time of the click.
        static int launches = 0;
        token = "korvid-launcher-" + std::to_string(getpid()) + "-" + std::to_string(++launches) + "_TIME" +
                std::to_string(gdk_x11_display_get_user_time(display));
    }
    std::printf("token %s\n", token.c_str());
    std::fflush(stdout);
}

void on_active(GtkWindow* window, GParamSpec*, gpointer) {
    std::printf("%s\n", gtk_window_is_active(window) ? "active" : "inactive");
    std::fflush(stdout);
}

} // namespace

int main() {
    gtk_init();
    watch_wayland(gdk_display_get_default());
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Launcher");
    GtkWidget* button = gtk_button_new_with_label("Start");
    g_signal_connect(button, "clicked", G_CALLBACK(on_click), nullptr);
    gtk_window_set_child(GTK_WINDOW(window), button);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), nullptr);
    GtkEventController* motion = gtk_event_controller_motion_new();
    // Each move of the pointer over the window, not only its coming in: a window mapped under a pointer
    // that stands still is entered without a crossing the toolkit reports on every compositor.
    g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion*, double, double, gpointer) {
                         std::printf("pointer\n");
                         std::fflush(stdout);
                     }),
                     nullptr);
    gtk_widget_add_controller(window, motion);
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
    gtk_window_fullscreen(GTK_WINDOW(window));
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
