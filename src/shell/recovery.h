// What the window does when a page cannot be shown: which failures get an error page of the client's
// own, which of those are tried again by themselves (after a growing delay, and when the network comes
// back), how often a page whose engine process ended is brought back by itself, and when a page whose
// engine process stops answering is reported. Platform-free; each backend maps its engine's errors onto
// these kinds and acts on the answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// Failures that may pass by themselves (the service down for a moment, a network that comes and goes, a
// server that answers an error without a page): their page is loaded again by itself while it is shown.
// A certificate that failed its check, or a connection that could not be made secure, never is: only
// the user tries again.
[[nodiscard]] bool retries_by_itself(FailureKind kind) noexcept;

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

// When the window tries an error page's address again by itself. The first try comes a second after the
// failure, and each failure of the same address in a row doubles the delay, up to five minutes: a
// service that is down for good is not hammered, one that is back soon is loaded soon. A page loaded
// (or a failure of another address) starts the count over. While the system reports no network the
// delay runs out without a try; the page is tried at once when the network comes back. Every try is a
// reload of the error page's entry, which the navigation policy decides like any other navigation.
class AutomaticRetry {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds first_delay{1000};
    static constexpr std::chrono::milliseconds longest_delay{std::chrono::minutes{5}};

    // The window shows the error page of a failure of `kind` at `address`: the delay until it is tried
    // again, or none when it is not tried by itself.
    [[nodiscard]] std::optional<std::chrono::milliseconds> on_error_page(FailureKind kind,
                                                                         std::string_view address);
    // Something else is being loaded in the window: a pending try is off, and the count goes on only if
    // that load ends on an error page for the same address again.
    void on_other_load() noexcept;
    // A page that is no error page has loaded: the next failure starts with the shortest delay.
    void on_page_loaded() noexcept;
    // The delay of the last error page ran out: whether to try it now.
    [[nodiscard]] bool on_delay_over(bool network_available) noexcept;
    // The system reports a usable network again (it may say so in several steps): whether to try the
    // error page shown now.
    [[nodiscard]] bool on_network_returned() noexcept;

    // How many failures of the address in a row the count holds.
    [[nodiscard]] unsigned failures_in_a_row() const noexcept { return m_failures; }

private:
    std::string m_address;
    unsigned m_failures = 0;
    std::optional<FailureKind> m_waiting; // the error page shown, until it is tried or left
};

// A page whose engine process has stopped answering. The engine notices after a few seconds of its own;
// the window says so once the page has not answered for `notice_after` in all, with Wait and Reload.
// The notice goes by itself when the page answers again; after Wait it comes back if the page still has
// not answered `notice_after` later.
class UnresponsivePage {
public:
    static constexpr std::chrono::milliseconds notice_after{5000};

    // The engine reports that the page stopped answering, having waited `engine_waited` for an answer
    // itself: how long until the notice is due.
    [[nodiscard]] std::chrono::milliseconds on_unresponsive(std::chrono::milliseconds engine_waited) noexcept;
    // The engine reports that the page answers again: whether a notice shown must go.
    [[nodiscard]] bool on_responsive() noexcept;
    // The delay ran out: whether the notice shows now (only while the page still does not answer).
    [[nodiscard]] bool on_notice_due() noexcept;
    // The user chose Wait: the notice goes, and comes back after this delay unless the page answers.
    [[nodiscard]] std::chrono::milliseconds on_wait() noexcept;
    // The user chose Reload (or the page is being replaced): the notice goes and nothing is pending.
    void on_reload() noexcept;

    [[nodiscard]] bool notice_shown() const noexcept { return m_shown; }

private:
    bool m_unresponsive = false;
    bool m_shown = false;
};

} // namespace korvid::shell
