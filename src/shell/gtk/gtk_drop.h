// Drops from other programs onto a GTK window.
#pragma once

#include <gtk/gtk.h>

namespace korvid::shell::gtk {

// Files dragged in from other programs reach neither the engine (which would open them) nor the page.
void take_over_drops(GtkWidget* window);

} // namespace korvid::shell::gtk
