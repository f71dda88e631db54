// The application shell as the program sees it. Platform-free declarations; exactly one backend
// (src/shell/gtk, src/shell/win32, or the headless test backend) defines the parts marked "backend"
// and is chosen at link time.
#pragma once

#include "base/result.h"
#include "config/config.h"
#include "opener/opener.h"
#include "shell/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvid::shell {

class App;
struct Backend; // defined by the backend

// A cheap copy of the reference to the running application, valid for the application's life.
class AppHandle {
public:
    explicit AppHandle(App& app) noexcept : m_app(&app) {}
    [[nodiscard]] App& app() const noexcept { return *m_app; }
    [[nodiscard]] const opener::Opener& opener() const noexcept;

private:
    App* m_app;
};

class App {
public:
    App(config::Config config, opener::Opener opener, Backend& backend)
        : m_config(std::move(config)), m_opener(opener), m_backend(&backend) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    [[nodiscard]] const config::Config& config() const noexcept { return m_config; }
    [[nodiscard]] const opener::Opener& opener() const noexcept { return m_opener; }
    [[nodiscard]] AppHandle handle() noexcept { return AppHandle(*this); }
    [[nodiscard]] Backend& backend() noexcept { return *m_backend; }

    // backend: the process's command-line arguments, unchanged, the program path first. Bytes as the
    // operating system gave them (Windows: UTF-16 converted to UTF-8, unpaired surrogates as U+FFFD).
    [[nodiscard]] std::vector<std::string> args() const;

    // backend: builds the window with its web view, registers it under its label and starts loading
    // the web view's url (through its navigation hook). A failure opens no window. The GTK backend
    // shows a visible window first and makes its web view once the window has drawn its first frame.
    [[nodiscard]] std::optional<Error> build(WindowDescription window, WebviewDescription webview);

private:
    config::Config m_config;
    opener::Opener m_opener;
    Backend* m_backend;
};

inline const opener::Opener& AppHandle::opener() const noexcept {
    return m_app->opener();
}

// The shell's own start-up pass, the same for every backend, whose Builder::run calls it once before
// the setup hook: builds every record of the window list whose `create` flag is set, in list order,
// through the window and web-view builders and App::build. Stops at the first failure and returns it;
// otherwise returns how many windows it built.
[[nodiscard]] Result<std::size_t> run_start_up_pass(App& app);

// Runs once, on the event-loop thread, when the loop is ready and before any window exists.
using SetupHook = std::function<std::optional<Error>(App&)>;

// The report of a failure that says nothing of itself (an exception that is no std::exception).
inline constexpr std::string_view unknown_error = "unknown error";

// The start, the same for every backend, which Builder::run calls once the loop is ready: the start-up
// pass, then (with the number of windows it built handed to `after_pass`, when given) the setup hook.
// Returns the first failure; an exception thrown by either is a failure too, with its text, and never
// leaves this function.
[[nodiscard]] std::optional<Error> start_up(App& app, const SetupHook& setup,
                                            const std::function<void(std::size_t)>& after_pass = {}) noexcept;

// An RGBA image, 8 bits per channel, rows top to bottom.
struct Icon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Why run() came back: assembly failed before the event loop started, or the setup hook failed inside
// it (the loop has been ended). A run that reaches its end exits the process with status 0 itself.
struct RunFailure {
    enum class Phase { assembly, setup };
    Phase phase;
    Error error;
};

class Builder {
public:
    Builder() = default; // the shell's defaults: no plugin, a setup hook that does nothing

    Builder& plugin(opener::Opener opener) {
        m_opener = opener;
        return *this;
    }
    Builder& setup(SetupHook hook) {
        m_setup = std::move(hook);
        return *this;
    }

    [[nodiscard]] const std::optional<opener::Opener>& opener() const noexcept { return m_opener; }
    [[nodiscard]] const SetupHook& setup_hook() const noexcept { return m_setup; }

    // backend: assembles the shell, runs the start-up pass (run_start_up_pass), calls the setup hook
    // once, and runs the event loop. Returns only on failure; when the last window closes the process
    // ends with status 0 from inside the loop.
    [[nodiscard]] RunFailure run(config::Config config, std::optional<Icon> icon) &&;

private:
    std::optional<opener::Opener> m_opener;
    SetupHook m_setup = [](App&) -> std::optional<Error> { return std::nullopt; };
};

// backend: writes `text` to standard error as one write, ignoring every failure (no console, closed
// pipe): a report that can't be delivered must never change what the program does.
void write_stderr(std::string_view text) noexcept;

} // namespace korvid::shell
