// The desktop's settings portal as far as a light/dark switch goes (and the proxy resolver that GLib
// needs from any portal): org.freedesktop.portal.Settings
// on the session bus, answering Read (and ReadAll, which GTK's Wayland backend asks at start) for
// org.freedesktop.appearance color-scheme and announcing
// changes with SettingChanged, as xdg-desktop-portal does when the user switches the desktop's style.
//
//     settings-portal INITIAL        (then one value per line on standard input: 0, 1 or 2)
//
// Prints "ready" once it owns the portal's name, and "set N" after each change it announced.
#include "bus_stand_in.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.ProxyResolver">
    <method name="Lookup"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

guint32 color_scheme = 0;
GDBusConnection* bus = nullptr;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    // GLib asks the portal's proxy resolver for every connection once the portal is on the bus; this
    // desktop has no proxy.
    if (std::strcmp(method, "Lookup") == 0) {
        const char* direct[] = {"direct://", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", direct));
        return;
    }
    if (std::strcmp(method, "ReadAll") == 0) {
        // This desktop's settings, whatever namespaces were asked for.
        GVariantBuilder appearance;
        g_variant_builder_init(&appearance, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&appearance, "{sv}", "color-scheme", g_variant_new_uint32(color_scheme));
        // GTK's Wayland backend takes its font resolution from the text scaling factor, and without one
        // it would lay pages out at a resolution of nothing.
        GVariantBuilder interface;
        g_variant_builder_init(&interface, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&interface, "{sv}", "text-scaling-factor", g_variant_new_double(1.0));
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
        g_variant_builder_add(&all, "{sa{sv}}", "org.freedesktop.appearance", &appearance);
        g_variant_builder_add(&all, "{sa{sv}}", "org.gnome.desktop.interface", &interface);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
        return;
    }
    if (std::strcmp(method, "Read") == 0) {
        g_variant_get(parameters, "(&s&s)", &name_space, &key);
        if (std::strcmp(name_space, "org.freedesktop.appearance") == 0 &&
            std::strcmp(key, "color-scheme") == 0) {
            // Read wraps the value in a second variant, as the portal does for compatibility.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(color_scheme))));
            return;
        }
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
}

GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                      gpointer) {
    return g_variant_new_uint32(1);
}

void on_command(GDBusConnection*, const char* line) {
    color_scheme = static_cast<guint32>(std::strtoul(line, nullptr, 10));
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(color_scheme)),
                                  nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    std::printf("set %u\n", color_scheme);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    color_scheme = argc > 1 ? static_cast<guint32>(std::strtoul(argv[1], nullptr, 10)) : 0;
    const korvid::stand_in::Service service{
        "settings-portal", "org.freedesktop.portal.Desktop",    "/org/freedesktop/portal/desktop",
        introspection,     {on_call, on_property, nullptr, {}}, on_command};
    return korvid::stand_in::run(service, &bus);
}
