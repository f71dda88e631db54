/* Counts the GObjects of one process, for the long-day bench (bench/soak.py), which preloads it into
 * the program under test (LD_PRELOAD) with BENCH_GOBJECT_COUNTS naming a file.
 *
 * Every object made through g_object_new and its variants from outside GLib's own object library (by
 * the program, GTK, GIO, WebKit, ...) is counted when made and again when it is disposed (a weak
 * reference on it says when); the file holds both totals as two 64-bit numbers, which the bench reads
 * while the program runs: made minus gone is the number alive. Objects that libgobject makes for
 * itself (bindings, signal groups) do not pass through these entry points and are not counted. An
 * object handed out again by its constructor (a singleton) counts once.
 *
 * The file is created by the first process that loads this library, and the library takes itself out
 * of the environment at once, so the engine's helper processes neither load nor count. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <glib-object.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#define SLOTS 1000
#define FILE_SIZE (64 + SLOTS * 64)

struct slot {
    uint64_t type;
    int64_t alive;
    char name[48];
};

static volatile int64_t* counts; /* [0] made, [1] gone */
static struct slot* slots;
static GQuark counted;

typedef GObject* (*new_valist_fn)(GType, const gchar*, va_list);
typedef GObject* (*new_with_properties_fn)(GType, guint, const char**, const GValue*);
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
typedef gpointer (*newv_fn)(GType, guint, GParameter*);
G_GNUC_END_IGNORE_DEPRECATIONS

static new_valist_fn real_new_valist(void) {
    static new_valist_fn real;
    if (real == NULL) {
        real = (new_valist_fn)dlsym(RTLD_NEXT, "g_object_new_valist");
    }
    return real;
}

__attribute__((constructor)) static void start(void) {
    const char* path = getenv("BENCH_GOBJECT_COUNTS");
    if (path != NULL) {
        const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (ftruncate(fd, FILE_SIZE) == 0) {
                void* map = mmap(NULL, FILE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                counts = map == MAP_FAILED ? NULL : map;
                slots = counts == NULL ? NULL : (struct slot*)((char*)map + 64);
            }
            close(fd);
        }
    }
    unsetenv("BENCH_GOBJECT_COUNTS");
    unsetenv("LD_PRELOAD");
    counted = g_quark_from_static_string("bench-gobject-counted");
}

/* The type's entry in the table, claimed on first use; NULL once the table is full. */
static struct slot* slot_of(GType type) {
    for (size_t probe = 0; probe < SLOTS; probe++) {
        struct slot* slot = &slots[(type / 8 + probe) % SLOTS];
        uint64_t seen = __atomic_load_n(&slot->type, __ATOMIC_ACQUIRE);
        if (seen == type) {
            return slot;
        }
        if (seen == 0) {
            uint64_t empty = 0;
            if (__atomic_compare_exchange_n(&slot->type, &empty, (uint64_t)type, FALSE, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE)) {
                g_strlcpy(slot->name, g_type_name(type), sizeof(slot->name));
                return slot;
            }
            if (empty == type) {
                return slot;
            }
        }
    }
    return NULL;
}

static void gone(gpointer data, GObject* where_it_was) {
    (void)where_it_was;
    __atomic_add_fetch(&counts[1], 1, __ATOMIC_RELAXED);
    if (data != NULL) {
        __atomic_sub_fetch(&((struct slot*)data)->alive, 1, __ATOMIC_RELAXED);
    }
}

static gpointer track(gpointer object) {
    if (counts != NULL && object != NULL && g_object_get_qdata(object, counted) == NULL) {
        struct slot* slot = slot_of(G_OBJECT_TYPE(object));
        g_object_set_qdata(object, counted, GINT_TO_POINTER(1));
        g_object_weak_ref(object, gone, slot);
        __atomic_add_fetch(&counts[0], 1, __ATOMIC_RELAXED);
        if (slot != NULL) {
            __atomic_add_fetch(&slot->alive, 1, __ATOMIC_RELAXED);
        }
    }
    return object;
}

gpointer g_object_new(GType type, const gchar* first_property, ...) {
    va_list args;
    va_start(args, first_property);
    GObject* object = real_new_valist()(type, first_property, args);
    va_end(args);
    return track(object);
}

GObject* g_object_new_valist(GType type, const gchar* first_property, va_list args) {
    return track(real_new_valist()(type, first_property, args));
}

GObject* g_object_new_with_properties(GType type, guint count, const char* names[], const GValue values[]) {
    static new_with_properties_fn real;
    if (real == NULL) {
        real = (new_with_properties_fn)dlsym(RTLD_NEXT, "g_object_new_with_properties");
    }
    return track(real(type, count, names, values));
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
gpointer g_object_newv(GType type, guint count, GParameter* parameters) {
    static newv_fn real;
    if (real == NULL) {
        real = (newv_fn)dlsym(RTLD_NEXT, "g_object_newv");
    }
    return track(real(type, count, parameters));
}
G_GNUC_END_IGNORE_DEPRECATIONS
