/* When a window appears: watches an X server for top-level windows being mapped and for the first
 * drawing into each, and prints one line per event with the wall-clock time it arrived:
 *
 *     map WINDOW PID NANOSECONDS       a top-level window was mapped (PID from _NET_WM_PID, or 0)
 *     frame WINDOW PID NANOSECONDS     the first drawing into that window after it was mapped
 *
 * "ready" is printed once the watch is in place. Drawing is seen through the X Damage extension, watched
 * from the moment a top-level window is created, so no drawing can come before the watch: the first
 * damage report after the map is the first frame the program put there. Used by bench/startup.py; no
 * part of the product. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_WATCHED 256

struct watched {
    Window window;
    Damage damage;
    unsigned long pid;
    int mapped;
};

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static unsigned long window_pid(Display* display, Window window, Atom pid_atom) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    unsigned long pid = 0;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != NULL) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            pid = *(unsigned long*)data;
        }
        XFree(data);
    }
    return pid;
}

static int ignore_errors(Display* display, XErrorEvent* error) {
    /* A window may be gone again before the watch reads its properties. */
    (void)display;
    (void)error;
    return 0;
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xwatch: cannot open display\n");
        return 1;
    }
    int damage_event, damage_error;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        fprintf(stderr, "xwatch: the X server has no Damage extension\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);

    struct watched watched[MAX_WATCHED];
    int count = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const long long at = now_ns();
        if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
            !event.xcreatewindow.override_redirect) {
            if (count == MAX_WATCHED) {
                XDamageDestroy(display, watched[0].damage);
                memmove(watched, watched + 1, sizeof(watched[0]) * (MAX_WATCHED - 1));
                count--;
            }
            watched[count].window = event.xcreatewindow.window;
            watched[count].mapped = 0;
            watched[count].damage = XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            count++;
        } else if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
            const unsigned long pid = window_pid(display, event.xmap.window, pid_atom);
            printf("map %lu %lu %lld\n", event.xmap.window, pid, at);
            fflush(stdout);
            for (int i = 0; i < count; i++) {
                if (watched[i].window == event.xmap.window) {
                    watched[i].mapped = 1;
                    watched[i].pid = pid;
                }
            }
        } else if (event.type == damage_event + XDamageNotify) {
            const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&event;
            for (int i = 0; i < count; i++) {
                if (watched[i].damage == notify->damage) {
                    XDamageSubtract(display, watched[i].damage, None, None);
                    if (!watched[i].mapped) {
                        break; /* drawing before the map shows nothing yet */
                    }
                    printf("frame %lu %lu %lld\n", watched[i].window, watched[i].pid, at);
                    fflush(stdout);
                    XDamageDestroy(display, watched[i].damage);
                    watched[i] = watched[--count];
                    break;
                }
            }
        } else if (event.type == DestroyNotify) {
            for (int i = 0; i < count; i++) {
                if (watched[i].window == event.xdestroywindow.window) {
                    watched[i] = watched[--count];
                    break;
                }
            }
        }
    }
}
