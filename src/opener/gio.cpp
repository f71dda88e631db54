// The hand-off on Linux: GIO finds the default handler for the address's scheme (through the desktop
// portal when the program runs sandboxed) and starts it without waiting for it.
#include "opener/opener.h"

#include <gio/gio.h>

#include <string>

namespace korvid::opener {

std::optional<Error> Opener::open_url(std::string_view url) const {
    const std::string text(url);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
        return std::nullopt;
    }
    Error failure{error != nullptr && error->message != nullptr ? error->message : "unknown error"};
    g_clear_error(&error);
    return failure;
}

} // namespace korvid::opener
