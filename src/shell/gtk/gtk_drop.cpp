// Drops from outside the program: the window takes file lists before the web view's own drop target
// can, so a dropped file is neither opened by the engine nor handed to the page. NOTE: GTK still tells
// the web view's drop target that a drag passes over it, so the page sees dragenter and dragover
// (with the offered types but no files); the drop itself and the files never reach it.
#include "shell/gtk/gtk_drop.h"

namespace korvid::shell::gtk {

void take_over_drops(GtkWidget* window) {
    GtkDropTarget* target = gtk_drop_target_new(
        GDK_TYPE_FILE_LIST, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    // The capture phase runs on the window before the web view, and a drop target that accepts the
    // offer ends the drop's propagation there.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    // The program handles no drop: the files are accepted so that the source sees a finished drop,
    // and then forgotten.
    g_signal_connect(
        target, "drop",
        G_CALLBACK(+[](GtkDropTarget*, const GValue*, double, double, gpointer) -> gboolean { return TRUE; }),
        nullptr);
    gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(target));
}

} // namespace korvid::shell::gtk
