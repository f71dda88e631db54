#include "shell/recovery.h"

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

bool is_server_error(unsigned status) noexcept {
    return status >= 500 && status <= 599;
}

bool is_empty_server_error(unsigned status, std::size_t body_size) noexcept {
    return is_server_error(status) && body_size == 0;
}

CrashRecovery::Action CrashRecovery::on_process_ended(Clock::time_point now) noexcept {
    if (m_last_reload && now - *m_last_reload < again_within) {
        return Action::show_page;
    }
    m_last_reload = now;
    return Action::reload;
}

} // namespace korvid::shell
