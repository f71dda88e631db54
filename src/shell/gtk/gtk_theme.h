// The desktop's light or dark preference, for the GTK shell's web views.
#pragma once

namespace korvid::shell::gtk {

// Web views follow the desktop's light or dark preference from the settings portal too, not only the
// theme GTK reads itself (once per process).
void follow_desktop_theme();

} // namespace korvid::shell::gtk
