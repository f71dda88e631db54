/*
 * Raises a window by one of two routes. With a token and a mapped window on Wayland, the token
 * goes straight to the compositor over GDK's own connection; in every other case GTK presents the
 * window. The protocol object is found through a short-lived registry and cached for later calls.
 */
#include "shell/gtk/gtk_activation.h"

#include "xdg-activation-v1-client-protocol.h"

#include <gdk/wayland/gdkwayland.h>

#include <cstdint>
#include <cstring>

namespace korvid::shell::gtk {
namespace {

// Runs during the roundtrip in activation(); `data` is the address of its `bound`, which stays
// null if no global matches.
void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        *static_cast<xdg_activation_v1**>(data) = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}
const wl_registry_listener registry_listener{on_global, [](void*, wl_registry*, std::uint32_t) {}};

// The compositor's activation interface on GDK's connection, bound on first use; none where the
// compositor has no such interface.
xdg_activation_v1* activation(GdkDisplay* display) {
    static GdkDisplay* bound_for = nullptr;
    static xdg_activation_v1* bound = nullptr;
    // A null result is cached too, so a compositor without the interface is asked only once per
    // display.
    if (bound_for != display) {
        bound_for = display;
        bound = nullptr;
        wl_display* connection = gdk_wayland_display_get_wl_display(display);
        wl_registry* registry = wl_display_get_registry(connection);
        wl_registry_add_listener(registry, &registry_listener, &bound);
        // Blocks until the compositor has announced its globals; without it `bound` would still be
        // null on return.
        wl_display_roundtrip(connection);
        wl_registry_destroy(registry);
    }
    return bound;
}

} // namespace

void bring_forward(GtkWindow* window, const std::string& token) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!token.empty() && GDK_IS_WAYLAND_DISPLAY(display) && surface != nullptr &&
        gtk_widget_get_mapped(GTK_WIDGET(window))) {
        if (xdg_activation_v1* interface = activation(display)) {
            xdg_activation_v1_activate(interface, token.c_str(), gdk_wayland_surface_get_wl_surface(surface));
            // The request is only buffered until flushed.
            wl_display_flush(gdk_wayland_display_get_wl_display(display));
            return;
        }
    }
    if (!token.empty()) {
        gtk_window_set_startup_id(window, token.c_str());
    }
    gtk_window_present(window);
}

} // namespace korvid::shell::gtk
