// The shell's start-up pass, written once for every backend (the headless test backend included).
#include "shell/shell.h"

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

} // namespace korvid::shell
