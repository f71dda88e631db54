/* Whether the machine has a GPU the way korvid decides it (a render node under /dev/dri): without one,
 * korvid has GTK draw with its cairo renderer, and the bench programs that stand in for korvid's set-up
 * do the same. Shared by bench/floor and bench/window; no part of the product. */
#ifndef BENCH_MACHINE_HAS_GPU_H
#define BENCH_MACHINE_HAS_GPU_H

#include <glib.h>

static gboolean machine_has_gpu(void) {
    GDir* dir = g_dir_open("/dev/dri", 0, NULL);
    gboolean found = FALSE;
    if (dir != NULL) {
        const char* name;
        while (!found && (name = g_dir_read_name(dir)) != NULL) {
            found = g_str_has_prefix(name, "renderD");
        }
        g_dir_close(dir);
    }
    return found;
}

#endif
