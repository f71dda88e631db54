// A file manager's part in a drag: a window that offers a list of files to drag to other programs, as
// a file manager does. It prints "ready" once shown, then how each drag ended: "end" for a drop that
// a target accepted, "cancel <reason>" for one that no target took.
//
//     drag-source FILE...
#include <gtk/gtk.h>

#include <cstdio>

namespace {

GdkContentProvider* on_prepare(GtkDragSource*, double, double, gpointer data) {
    auto* files = static_cast<GSList*>(data);
    return gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
}

void on_drag_end(GtkDragSource*, GdkDrag*, gboolean, gpointer) {
    std::puts("end");
    std::fflush(stdout);
}

gboolean on_drag_cancel(GtkDragSource*, GdkDrag*, GdkDragCancelReason reason, gpointer) {
    std::printf("cancel %d\n", static_cast<int>(reason));
    std::fflush(stdout);
    return FALSE;
}

} // namespace

int main(int argc, char** argv) {
    gtk_init();
    GSList* files = nullptr;
    for (int i = argc - 1; i >= 1; --i) {
        files = g_slist_prepend(files, g_file_new_for_commandline_arg(argv[i]));
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
    GtkWidget* label = gtk_label_new("files");
    gtk_window_set_child(GTK_WINDOW(window), label);
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), files);
    g_signal_connect(source, "drag-end", G_CALLBACK(on_drag_end), nullptr);
    g_signal_connect(source, "drag-cancel", G_CALLBACK(on_drag_cancel), nullptr);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
    g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         std::puts("ready");
                         std::fflush(stdout);
                     }),
                     nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { std::exit(0); }), nullptr);
    gtk_window_present(GTK_WINDOW(window));
    for (;;) {
        g_main_context_iteration(nullptr, TRUE);
    }
}
