// The hand-off on Linux: GIO finds the default handler for the address's scheme (through the desktop
// portal when the program runs sandboxed) and starts it without waiting for it.
#include "opener/gio_environment.h"
#include "opener/opener.h"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace korvid::opener {
namespace {

std::vector<std::string>& own_variables() {
    static std::vector<std::string> names;
    return names;
}

} // namespace

void keep_from_handlers(const char* name) {
    own_variables().emplace_back(name);
}

std::optional<Error> Opener::open_url(std::string_view url) const {
    const std::string text(url);
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& name : own_variables()) {
        g_app_launch_context_unsetenv(context, name.c_str());
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(text.c_str(), context, &error);
    g_object_unref(context);
    if (launched) {
        return std::nullopt;
    }
    Error failure{error != nullptr && error->message != nullptr ? error->message : "unknown error"};
    g_clear_error(&error);
    return failure;
}

} // namespace korvid::opener
