// The hand-off on Linux: GIO finds the default handler for the address's scheme (through the desktop
// portal when the program runs sandboxed) and starts it without waiting for it.
#include "base/g_ptr.h"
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
    auto context = g_ptr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    for (const auto& name : own_variables()) {
        g_app_launch_context_unsetenv(context.get(), name.c_str());
    }
    GError* raw_error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(text.c_str(), context.get(), &raw_error);
    auto error = g_ptr<GError>::adopt(raw_error);
    if (launched) {
        return std::nullopt;
    }
    return Error{error && error.get()->message != nullptr ? error.get()->message : "unknown error"};
}

} // namespace korvid::opener
