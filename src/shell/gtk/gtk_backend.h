// What the GTK backend keeps for the running application: its event loop, its windows by label and
// the one network session (the persistent profile) that every web view shares.
#pragma once

#include "base/g_ptr.h"
#include "base/result.h"
#include "shell/gtk/gtk_profile.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace korvid::shell {

namespace gtk {
// A DRM render node is what GL needs to run on hardware; without one, GL is software emulation.
[[nodiscard]] inline bool machine_has_gpu() {
    const auto dir = g_ptr<GDir>::adopt(g_dir_open("/dev/dri", 0, nullptr));
    if (!dir) {
        return false;
    }
    while (const char* name = g_dir_read_name(dir.get())) {
        if (g_str_has_prefix(name, "renderD")) {
            return true;
        }
    }
    return false;
}
class ProfileInstance;
} // namespace gtk

struct Backend {
    g_ptr<GMainLoop> loop;
    // Windows live until the user closes them; an entry is removed when its window is destroyed.
    std::map<std::string, GtkWindow*> windows;
    // The first window settles the profile every web view shares: claimed folders, or none for a
    // session that keeps nothing. The engine's session on it is made with the first web view.
    bool session_settled = false;
    std::optional<gtk::ProfileFolders> session_profile;
    g_ptr<WebKitNetworkSession> network_session;
    // This client's hold on its profile folder (gtk_instance.h), for as long as it runs.
    std::shared_ptr<gtk::ProfileInstance> profile_instance;
    // The web processes' module is chosen once, before the first web process starts.
    bool guard_loaded = false;
    // Set when the setup hook failed, or the engine could not be loaded for the window it built; ends
    // the loop and is handed back by Builder::run.
    std::optional<Error> setup_failure;
};

} // namespace korvid::shell
