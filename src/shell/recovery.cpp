/*
 * Decides when a failed, crashed or silent page is tried again or reported, without starting
 * timers or loads itself. The caller reports events, runs the delays it gets back and acts on the
 * answers. CrashRecovery, AutomaticRetry and UnresponsivePage each keep their own state and do not
 * call one another.
 */
#include "shell/recovery.h"

#include <algorithm>
#include <utility>

namespace korvid::shell {

bool retries_when_network_returns(FailureKind kind) noexcept {
    switch (kind) {
    case FailureKind::connection:
    case FailureKind::name_not_found:
    case FailureKind::timed_out:
        return true;
    case FailureKind::untrusted_certificate:
    case FailureKind::insecure_connection:
    case FailureKind::server_error:
    case FailureKind::load_failed:
    case FailureKind::page_crashed:
    case FailureKind::page_out_of_memory:
        return false;
    }
    return false;
}

bool retries_by_itself(FailureKind kind) noexcept {
    return retries_when_network_returns(kind) || kind == FailureKind::server_error;
}

bool is_server_error(unsigned status) noexcept {
    return status >= 500 && status <= 599;
}

bool is_empty_server_error(unsigned status, std::size_t body_size) noexcept {
    return is_server_error(status) && body_size == 0;
}

CrashRecovery::Action CrashRecovery::on_process_ended(Clock::time_point now) noexcept {
    // The time is measured from the last reload, not the last crash: after a reload at 0 s, an end
    // at 40 s shows the page and one at 70 s reloads again.
    if (m_last_reload && now - *m_last_reload < again_within) {
        return Action::show_page;
    }
    m_last_reload = now;
    return Action::reload;
}

std::optional<std::chrono::milliseconds> AutomaticRetry::on_error_page(FailureKind kind,
                                                                       std::string_view address) {
    if (!retries_by_itself(kind)) {
        m_waiting.reset();
        return std::nullopt;
    }
    if (address != m_address) {
        m_address = address;
        m_failures = 0;
    }
    // The delay doubles per failure in a row; counting on past the longest delay changes nothing.
    auto delay = first_delay;
    // No earlier failure gives 1 s, three give 8 s; nine give 512 s, which the min below cuts to
    // 300 s.
    for (unsigned i = 0; i < m_failures && delay < longest_delay; ++i) {
        delay *= 2;
    }
    if (m_failures < 64) {
        ++m_failures;
    }
    m_waiting = kind;
    return std::min(delay, longest_delay);
}

void AutomaticRetry::on_other_load() noexcept {
    // Address and count stay, so another failure there continues the doubling.
    m_waiting.reset();
}

void AutomaticRetry::on_page_loaded() noexcept {
    m_waiting.reset();
    m_address.clear();
    m_failures = 0;
}

bool AutomaticRetry::on_delay_over(bool network_available) noexcept {
    // Without a network m_waiting stays set, so on_network_returned can still start the try.
    if (!m_waiting || !network_available) {
        return false;
    }
    m_waiting.reset();
    return true;
}

bool AutomaticRetry::on_network_returned() noexcept {
    if (!m_waiting || !retries_when_network_returns(*m_waiting)) {
        return false;
    }
    // Clearing this makes repeated network reports start one try, and a delay still running then
    // ends without a second.
    m_waiting.reset();
    return true;
}

std::chrono::milliseconds
UnresponsivePage::on_unresponsive(std::chrono::milliseconds engine_waited) noexcept {
    m_unresponsive = true;
    // An engine that waited 3000 ms leaves 2000 ms; a longer wait than notice_after gives zero,
    // never a negative delay.
    return engine_waited >= notice_after ? std::chrono::milliseconds{0} : notice_after - engine_waited;
}

bool UnresponsivePage::on_responsive() noexcept {
    m_unresponsive = false;
    return std::exchange(m_shown, false);
}

bool UnresponsivePage::on_notice_due() noexcept {
    if (!m_unresponsive || m_shown) {
        return false;
    }
    m_shown = true;
    return true;
}

std::chrono::milliseconds UnresponsivePage::on_wait() noexcept {
    // m_unresponsive stays set, so the next on_notice_due shows the notice again unless
    // on_responsive or on_reload comes first.
    m_shown = false;
    return notice_after;
}

void UnresponsivePage::on_reload() noexcept {
    m_unresponsive = false;
    m_shown = false;
}

} // namespace korvid::shell
