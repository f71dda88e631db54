// Variables the client sets in its own environment for its own sake (a renderer choice, say) must not
// reach the programs that it hands addresses to: those start with the user's environment.
#pragma once

namespace korvid::opener {

// Records that `name` was set by the client itself; handlers are started without it. Call before the
// first hand-off, from the event-loop thread.
void keep_from_handlers(const char* name);

} // namespace korvid::opener
