// When the engine's renderer for the window's page ends or stops answering, the page is loaded again,
// once: a renderer that fails again soon after that reload is left to the engine (which shows its own
// error page with a reload button), so a page that takes its renderer down as it loads is not reloaded
// forever. Platform-free: a pure rule over the times of the failures.
#pragma once

#include <cstdint>
#include <optional>

namespace korvid::shell::win32 {

class RendererRecovery {
public:
    // How long after an automatic reload a renderer failure counts as failing again.
    static constexpr std::uint64_t quiet_period_ms = 30'000;

    // A renderer failure at `now_ms` (a monotonic clock in milliseconds): whether to reload the page.
    [[nodiscard]] bool reload_after_failure(std::uint64_t now_ms) noexcept {
        if (m_last_reload_ms && now_ms - *m_last_reload_ms < quiet_period_ms) {
            return false;
        }
        m_last_reload_ms = now_ms;
        return true;
    }

private:
    std::optional<std::uint64_t> m_last_reload_ms;
};

} // namespace korvid::shell::win32
