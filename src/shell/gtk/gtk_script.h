// Script the GTK shell runs in a page for its own use, in a script world of its own, so that the page's
// scripts neither see it nor can change what it finds.
#pragma once

#include "base/g_ptr.h"

#include <webkit/webkit.h>

#include <functional>

namespace korvid::shell::gtk {

// Runs `script` in `world` of the main frame of `view`. `done` gets the value the script gave (empty when
// it failed), unless `cancellable` was cancelled first (the state `done` would use is gone): then it is
// not called at all.
void evaluate_in_world(WebKitWebView* view, const char* script, const char* world, GCancellable* cancellable,
                       std::function<void(g_ptr<JSCValue>)> done);

} // namespace korvid::shell::gtk
