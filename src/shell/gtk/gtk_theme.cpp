// Theme follow-up beyond what GTK reads itself. GTK (and with it WebKit's prefers-color-scheme) follows
// the theme that an X11 settings manager announces, but not the desktop's light or dark preference
// published by the settings portal (org.freedesktop.appearance color-scheme), which is how current
// GNOME and KDE desktops, and every Wayland session, switch between light and dark. That preference
// is mirrored into GTK's dark-theme setting, which the web view follows.
#include "shell/gtk/gtk_theme.h"

#include "base/g_ptr.h"

#include <gtk/gtk.h>

#include <cstring>

namespace korvid::shell::gtk {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
void apply_color_scheme(GVariant* reported) {
    auto value = g_ptr<GVariant>::share(reported);
    // Older portals wrap the value in one more variant.
    while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
        value = g_ptr<GVariant>::adopt(g_variant_get_variant(value.get()));
    }
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
        return;
    }
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 g_variant_get_uint32(value.get()) == 1 ? TRUE : FALSE, nullptr);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    g_ptr<GVariant> value;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, value.put());
    if (std::strcmp(name_space, appearance) == 0 && std::strcmp(key, "color-scheme") == 0) {
        apply_color_scheme(value.get());
    }
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
    auto reply =
        g_ptr<GVariant>::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    if (!reply) {
        return; // no portal: GTK's own settings are all there is
    }
    g_ptr<GVariant> value;
    g_variant_get(reply.get(), "(v)", value.put());
    apply_color_scheme(value.get());
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
    auto bus = g_ptr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
    if (!bus) {
        return;
    }
    g_dbus_connection_signal_subscribe(bus.get(), portal_name, settings_interface, "SettingChanged",
                                       portal_path, appearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed,
                                       nullptr, nullptr);
    g_dbus_connection_call(bus.get(), portal_name, portal_path, settings_interface, "Read",
                           g_variant_new("(ss)", appearance, "color-scheme"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, nullptr);
    // The subscription lasts as long as the process, and so does the connection it listens on.
    [[maybe_unused]] GDBusConnection* kept_for_the_process = bus.release();
}

} // namespace

void follow_desktop_theme() {
    static bool following = false;
    if (following) {
        return;
    }
    following = true;
    // Asynchronous throughout: a missing or slow bus never holds up the window.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

} // namespace korvid::shell::gtk
