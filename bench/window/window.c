/* A bare GTK 4 window the size of korvid's, set up as korvid sets up GTK (the cairo renderer on a machine
 * without a GPU), mapped at once and nothing else. Built twice by bench/window/run: alone, and linked
 * with WebKitGTK (-DWITH_WEBKIT, one call so the library is loaded) without using it. The two show how
 * soon a window can be mapped at all, and what loading the engine before the window costs. No part of
 * the product. */
#include "../floor/machine_has_gpu.h"

#include <gtk/gtk.h>
#ifdef WITH_WEBKIT
#include <webkit/webkit.h>
#endif

int main(void) {
    if (!machine_has_gpu() && g_getenv("GSK_RENDERER") == NULL) {
        g_setenv("GSK_RENDERER", "cairo", TRUE);
    }
#ifdef WITH_WEBKIT
    if (webkit_get_major_version() == 0) {
        return 1;
    }
#endif
    gtk_init();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
    gtk_window_present(GTK_WINDOW(window));
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    g_main_loop_run(loop);
    return 0;
}
