// Bringing the window forward with the desktop's start-up token for the user's action (a second start
// from a launcher, a click on a notification): on X11 GTK's startup notification does it; on Wayland the
// compositor brings a window forward only for an activation token it granted for that action, which the
// client hands to it itself (GTK 4.8 asks for a token of its own instead, which the compositor refuses to
// act on when another program has the focus).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace korvid::shell::gtk {

// Presents `window`, with `token` where the desktop gave one (empty: none).
void bring_forward(GtkWindow* window, const std::string& token);

} // namespace korvid::shell::gtk
