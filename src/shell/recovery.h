// What the window does when a page cannot be shown: which failures get an error page of the client's
// own, which of those are tried again when the network comes back, and how often a page whose engine
// process ended is brought back by itself. Platform-free; each backend maps its engine's errors onto
// these kinds and acts on the answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace korvid::shell {

// Why the window shows an error page instead of a page.
enum class FailureKind {
    connection,            // refused, reset, unreachable: nothing answered at the address
    name_not_found,        // the host name could not be looked up
    timed_out,             // the connection attempt got no answer in time
    untrusted_certificate, // the server's certificate failed its check
    insecure_connection,   // no secure connection could be set up (handshake, protocol)
    server_error,          // a 5xx answer without a page
    load_failed,           // any other failure the engine reports for a load
    page_crashed,          // the engine's page process ended, twice in a short time
    page_out_of_memory,    // the same, for exceeding its memory limit
};

// Failures a change of network can cure: their page is retried, once per change, when the system
// reports a usable network again.
[[nodiscard]] bool retries_when_network_returns(FailureKind kind) noexcept;

// A server error: a status from 500 to 599.
[[nodiscard]] bool is_server_error(unsigned status) noexcept;

// An answer the window shows an error page for instead of the document: a server error (5xx) whose
// body is empty, which would otherwise leave a blank window.
[[nodiscard]] bool is_empty_server_error(unsigned status, std::size_t body_size) noexcept;

// A page whose engine process ended is reloaded once by itself; when the process ends again within
// `again_within` of that reload, the window shows an error page instead and waits for the user.
class CrashRecovery {
public:
    using Clock = std::chrono::steady_clock;
    enum class Action { reload, show_page };

    static constexpr std::chrono::seconds again_within{60};

    [[nodiscard]] Action on_process_ended(Clock::time_point now) noexcept;

private:
    std::optional<Clock::time_point> m_last_reload;
};

} // namespace korvid::shell
