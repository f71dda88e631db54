// What the stand's desktop services (stand-ins for a desktop's portal, notification daemon, ...) share:
// connect to the session bus, put their objects on it, own their well-known name, say "ready" on standard
// output, and then take commands from standard input, one line at a time, until it closes.
#pragma once

#include <gio/gio.h>

#include <cstdio>

namespace korvid::stand_in {

struct Service {
    const char* program;     // for error messages
    const char* bus_name;    // the well-known name to own
    const char* object_path; // where every interface of `introspection` is registered
    const char* introspection;
    GDBusInterfaceVTable vtable;
    // Called with each line read from standard input (without its line feed).
    void (*on_command)(GDBusConnection* bus, const char* line);
};

// Runs `service` until standard input closes; returns the process's exit status (1 when the bus, the
// objects or the name can't be had). `bus` receives the connection before anything is registered.
inline int run(const Service& service, GDBusConnection** bus) {
    GError* error = nullptr;
    *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (*bus == nullptr) {
        std::fprintf(stderr, "%s: %s\n", service.program, error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(service.introspection, &error);
    if (node == nullptr) {
        std::fprintf(stderr, "%s: %s\n", service.program, error->message);
        return 1;
    }
    for (GDBusInterfaceInfo** interface = node->interfaces; *interface != nullptr; ++interface) {
        g_dbus_connection_register_object(*bus, service.object_path, *interface, &service.vtable, nullptr,
                                          nullptr, nullptr);
    }
    GVariant* reply = g_dbus_connection_call_sync(
        *bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", service.bus_name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &error);
    if (reply == nullptr) {
        std::fprintf(stderr, "%s: %s\n", service.program, error->message);
        return 1;
    }
    g_variant_unref(reply);
    std::puts("ready");
    std::fflush(stdout);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Input {
        const Service* service;
        GDBusConnection* bus;
        GMainLoop* loop;
    } input{&service, *bus, loop};
    GIOChannel* channel = g_io_channel_unix_new(0);
    g_io_add_watch(
        channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
        +[](GIOChannel* source, GIOCondition, gpointer data) -> gboolean {
            const auto& in = *static_cast<Input*>(data);
            char* line = nullptr;
            gsize length = 0;
            if (g_io_channel_read_line(source, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
                g_main_loop_quit(in.loop);
                return FALSE;
            }
            g_strchomp(line);
            in.service->on_command(in.bus, line);
            g_free(line);
            return TRUE;
        },
        &input);
    g_main_loop_run(loop);
    return 0;
}

} // namespace korvid::stand_in
