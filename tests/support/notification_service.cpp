// The desktop's notification service, as far as a program's notifications go:
// org.freedesktop.Notifications on the session bus, as a desktop's notification daemon provides it.
//
//     notification-service        (then commands on standard input: "click ID")
//
// Prints "ready" once it owns the name, then one JSON line per Notify call:
// {"id": N, "app": ..., "title": ..., "body": ..., "actions": [...]}. "click ID" emits ActionInvoked
// with the "default" action for that notification, as the desktop does when the user clicks it, and
// prints "clicked ID". "click ID TOKEN" first emits ActivationToken with the start-up token of the click
// (as version 1.2 of the desktop notifications interface adds it), as a desktop does so that the program
// may come forward.
#include "bus_stand_in.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface_name = "org.freedesktop.Notifications";

GDBusConnection* bus = nullptr;
guint32 last_id = 0;

// A JSON string literal of UTF-8 text.
std::string json(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += *c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (std::strcmp(method, "Notify") == 0) {
        const char* app = nullptr;
        guint32 replaces = 0;
        const char* icon = nullptr;
        const char* title = nullptr;
        const char* body = nullptr;
        GVariantIter* actions = nullptr;
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &title, &body, &actions,
                      nullptr, nullptr);
        const guint32 id = replaces != 0 ? replaces : ++last_id;
        std::string list;
        const char* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action)) {
            list += (list.empty() ? "" : ", ") + json(action);
        }
        g_variant_iter_free(actions);
        std::printf("{\"id\": %u, \"app\": %s, \"title\": %s, \"body\": %s, \"actions\": [%s]}\n", id,
                    json(app).c_str(), json(title).c_str(), json(body).c_str(), list.c_str());
        std::fflush(stdout);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        return;
    }
    if (std::strcmp(method, "CloseNotification") == 0) {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        g_dbus_connection_emit_signal(bus, nullptr, path, interface_name, "NotificationClosed",
                                      g_variant_new("(uu)", id, 3u), nullptr);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (std::strcmp(method, "GetCapabilities") == 0) {
        const char* capabilities[] = {"actions", "body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        return;
    }
    if (std::strcmp(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "stand-in", "korvid tests", "1", "1.2"));
        return;
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               method);
}

void on_command(GDBusConnection*, const char* line) {
    guint32 id = 0;
    char token[512] = "";
    if (std::sscanf(line, "click %u %511s", &id, token) >= 1) {
        if (token[0] != '\0') {
            g_dbus_connection_emit_signal(bus, nullptr, path, interface_name, "ActivationToken",
                                          g_variant_new("(us)", id, token), nullptr);
        }
        // A click on the notification's body is its "default" action; the desktop then closes it.
        g_dbus_connection_emit_signal(bus, nullptr, path, interface_name, "ActionInvoked",
                                      g_variant_new("(us)", id, "default"), nullptr);
        g_dbus_connection_emit_signal(bus, nullptr, path, interface_name, "NotificationClosed",
                                      g_variant_new("(uu)", id, 2u), nullptr);
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        std::printf("clicked %u\n", id);
        std::fflush(stdout);
    }
}

} // namespace

int main() {
    const korvid::stand_in::Service service{
        "notification-service", "org.freedesktop.Notifications", path,
        introspection,          {on_call, nullptr, nullptr, {}}, on_command};
    return korvid::stand_in::run(service, &bus);
}
