// In-window notices: a column floating over the web view at the window's lower edge (downloads) and
// one at its upper edge (permission prompts). They float over the page, so the page keeps its size.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace korvid::shell::gtk {

enum class NoticeEdge { top, bottom };

// The column of notices at `edge` of `window`, made on first use (the window's content moves into an
// overlay then). Notices are widgets appended to it; an empty column takes no room and no input.
[[nodiscard]] GtkBox* notice_column(GtkWindow* window, NoticeEdge edge);

// A notice's frame: a box styled as an in-window notification, holding the given widgets in a row.
[[nodiscard]] GtkWidget* notice_frame();

} // namespace korvid::shell::gtk
