// The shell's start: its start-up pass, then the setup hook, written once for every backend (the headless
// test backend included).
#include "shell/shell.h"

#include <exception>

namespace korvid::shell {

Result<std::size_t> run_start_up_pass(App& app) {
    std::size_t built = 0;
    for (const config::WindowRecord& record : app.config().app.windows) {
        if (!record.create) {
            continue;
        }
        auto window = window_from_record(record, app);
        if (!window) {
            return std::move(window).error();
        }
        if (auto error = app.build(std::move(window).value(), webview_from_record(record))) {
            return std::move(*error);
        }
        ++built;
    }
    return built;
}

std::optional<Error> start_up(App& app, const SetupHook& setup,
                              const std::function<void(std::size_t)>& after_pass) noexcept {
    try {
        auto built = run_start_up_pass(app);
        if (!built) {
            return std::move(built).error();
        }
        if (after_pass) {
            after_pass(built.value());
        }
        return setup(app);
    } catch (const std::exception& e) {
        // No exception unwinds into a backend's event loop: it is the start's failure, reported as one.
        return Error{e.what()};
    } catch (...) {
        return Error{std::string(unknown_error)};
    }
}

} // namespace korvid::shell
