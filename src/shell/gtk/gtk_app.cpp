// Assembly, start-up pass, setup hook and event loop of the GTK backend; the process-level parts of the
// shell (command line, standard error).
#include "opener/gio_environment.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace korvid::shell {
namespace {

// gtk_init_check() says only that no display could be opened; name the display it tried.
std::string display_failure_reason() {
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    const char* x11 = g_getenv("DISPLAY");
    const bool has_wayland = wayland != nullptr && *wayland != '\0';
    const bool has_x11 = x11 != nullptr && *x11 != '\0';
    if (!has_wayland && !has_x11) {
        return std::string(gtk::texts::no_display_set);
    }
    std::string reason(gtk::texts::cannot_open_display);
    if (has_wayland) {
        reason += std::string(gtk::texts::wayland_display_is) + wayland;
    }
    if (has_x11) {
        reason += std::string(has_wayland ? gtk::texts::display_alternative : "") +
                  std::string(gtk::texts::x11_display_is) + x11;
    }
    return reason;
}

struct ReadyCall {
    App* app;
    const SetupHook* setup;
};

// The loop's first ready moment. A failure ends the loop; Builder::run hands it back.
void on_ready(gpointer data) {
    const auto* call = static_cast<const ReadyCall*>(data);
    App& app = *call->app;
    if (auto failure = start_up(app, *call->setup)) {
        app.backend().setup_failure = std::move(failure);
        g_main_loop_quit(app.backend().loop.get());
    } else if (app.backend().windows.empty()) {
        // Nothing to show (another client runs this profile and showed its window): the run is over.
        g_main_loop_quit(app.backend().loop.get());
    }
}

} // namespace

RunFailure Builder::run(config::Config config, std::optional<Icon> icon) && {
    // GTK 4 draws window icons from the icon theme only; the packaged desktop entry names the icon, so
    // the pixels the program made have nowhere to go here.
    (void)icon;
    // The program name becomes the X11 window class and the Wayland application id, which lets docks
    // match the window to the desktop entry of the same name.
    g_set_prgname(config.identifier.c_str());
    g_set_application_name(config.product_name.value_or(std::string(config::product_name)).c_str());
    // A reader of our standard error that goes away must not end the program.
    ::signal(SIGPIPE, SIG_IGN);

    // Without a GPU, GTK's GL renderer runs on software GL: cairo draws the same window for less time
    // and memory. A renderer the user chose stays.
    if (!gtk::machine_has_gpu() && g_getenv("GSK_RENDERER") == nullptr) {
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        opener::keep_from_handlers("GSK_RENDERER");
    }
    if (!gtk_init_check()) {
        return RunFailure{RunFailure::Phase::assembly, Error{display_failure_reason()}};
    }
    // GTK 4 takes window icons from the icon theme only: the installed hicolor icons carry the
    // application id as their name, as the desktop entry does.
    gtk_window_set_default_icon_name(config.identifier.c_str());

    Backend backend;
    backend.loop = g_ptr<GMainLoop>::adopt(g_main_loop_new(nullptr, FALSE));
    App app(std::move(config), m_opener.value_or(opener::Opener{}), backend);
    ReadyCall call{&app, &m_setup};
    g_idle_add_once(on_ready, &call);
    g_main_loop_run(backend.loop.get());

    if (backend.setup_failure) {
        return RunFailure{RunFailure::Phase::setup, std::move(*backend.setup_failure)};
    }
    // The last window has closed: the program's run is over.
    std::exit(0);
}

std::vector<std::string> App::args() const {
    // /proc keeps the bytes exactly as exec() received them, whatever GTK did to argv since.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        if (end == std::string::npos) {
            args.push_back(all.substr(start));
            break;
        }
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

void write_stderr(std::string_view text) noexcept {
    // A closed pipe raises SIGPIPE for the writing thread; hold it back for this one write and drop it
    // if the write caused it, so the report is lost but the program carries on.
    sigset_t pipe_only;
    sigset_t previous;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending_before;
    sigpending(&pending_before);
    const bool was_pending = sigismember(&pending_before, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EPIPE && !was_pending) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace korvid::shell
