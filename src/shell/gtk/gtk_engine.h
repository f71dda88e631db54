// The engine's library. The client shows its window before it loads WebKit: the library and what it
// needs take longer to load than the window takes to appear. `load_engine` loads it (once per
// process) before the first web view is made; a call into the engine made earlier loads it then.
#pragma once

#include "base/result.h"

#include <optional>

namespace korvid::shell::gtk {

// The loader's reason when the engine's library cannot be loaded, as "failed to create webview: ...".
[[nodiscard]] std::optional<Error> load_engine();

} // namespace korvid::shell::gtk
