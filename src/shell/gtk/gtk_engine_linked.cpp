// The engine linked the usual way, where the client has no stubs for it: the dynamic linker loads it
// before main.
#include "shell/gtk/gtk_engine.h"

namespace korvid::shell::gtk {

std::optional<Error> load_engine() {
    return std::nullopt;
}

} // namespace korvid::shell::gtk
