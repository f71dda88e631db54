/* The naive floor: the least a WebKitGTK 6.0 program can do to show a page. One window the size of
 * Korvid's, one web view with every engine default (default network session, default settings,
 * default renderer), the page loaded once. What any program built this way pays before its own work. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit/webkit.h>

static void on_destroy(GtkWidget* window, gpointer loop) {
    (void)window;
    g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    gtk_init();
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), loop);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    g_main_loop_run(loop);
    return 0;
}
