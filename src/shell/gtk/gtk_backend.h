// What the GTK backend keeps for the running application: its event loop, its windows by label and
// the one network session (the persistent profile) that every web view shares.
#pragma once

#include "base/result.h"
#include "shell/gtk/g_object_ptr.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <optional>
#include <string>

namespace korvid::shell {

struct Backend {
    GMainLoop* loop = nullptr;
    // Windows live until the user closes them; an entry is removed when its window is destroyed.
    std::map<std::string, GtkWindow*> windows;
    // Made by the first web view, so the profile folders are created only when a web view needs them.
    gtk::g_object_ptr<WebKitNetworkSession> network_session;
    // Set when the setup hook failed; ends the loop and is handed back by Builder::run.
    std::optional<Error> setup_failure;
};

} // namespace korvid::shell
