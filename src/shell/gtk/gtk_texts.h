// Every text the GTK shell shows or reports of its own, in plain English, ready for translation.
#pragma once

#include <string>
#include <string_view>

namespace korvid::shell::gtk::texts {

// `text` with every "{name}" in it replaced by `value`: how the texts below take what they name.
[[nodiscard]] inline std::string filled(std::string_view text, std::string_view name,
                                        std::string_view value) {
    std::string out(text);
    const std::string placeholder = "{" + std::string(name) + "}";
    for (auto at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size())) {
        out.replace(at, placeholder.size(), value);
    }
    return out;
}

// ---- Error pages: shown in the window in place of a page that could not be shown. "{host}" stands
// for the host of the address that failed, "{status}" for an HTTP status code.
inline constexpr std::string_view error_page_title = "Korvid";
inline constexpr std::string_view retry_button = "Retry";
inline constexpr std::string_view reload_button = "Reload";
inline constexpr std::string_view address_label = "Address:";
inline constexpr std::string_view details_label = "Details:";
inline constexpr std::string_view retried_when_network_returns =
    "Korvid tries again by itself as soon as your network connection comes back.";

inline constexpr std::string_view connection_heading = "Korvid can't be reached";
inline constexpr std::string_view connection_text =
    "The connection to {host} failed. The service may be down for a moment, or something on this "
    "computer or its network is blocking the connection.";
inline constexpr std::string_view name_not_found_heading = "Korvid's address can't be found";
inline constexpr std::string_view name_not_found_text =
    "The name {host} could not be looked up. Check that this computer is connected to the internet.";
inline constexpr std::string_view timed_out_heading = "Korvid took too long to answer";
inline constexpr std::string_view timed_out_text =
    "{host} did not answer in time. The service or your network connection may be very slow right now.";
inline constexpr std::string_view untrusted_certificate_heading = "Your connection to Korvid is not private";
inline constexpr std::string_view untrusted_certificate_text =
    "The certificate that {host} presented can't be trusted, so Korvid stopped before sending or showing "
    "anything. Someone may be trying to intercept your connection, or the service is set up wrongly. "
    "There is no way to continue past this: try again later, or on another network.";
inline constexpr std::string_view insecure_connection_heading = "Korvid can't connect securely";
inline constexpr std::string_view insecure_connection_text =
    "No secure connection to {host} could be set up, so nothing was sent or shown. Try again later, or on "
    "another network.";
inline constexpr std::string_view server_error_heading = "Korvid's service has a problem";
inline constexpr std::string_view server_error_text =
    "{host} answered with an error (HTTP {status}) and sent no page. This is usually temporary.";
inline constexpr std::string_view load_failed_heading = "This page can't be shown";
inline constexpr std::string_view load_failed_text = "The page from {host} could not be loaded.";
inline constexpr std::string_view page_crashed_heading = "This page stopped working";
inline constexpr std::string_view page_crashed_text =
    "The part of Korvid that shows pages stopped unexpectedly, twice in a short time. Your login and your "
    "data are kept.";
inline constexpr std::string_view page_out_of_memory_text =
    "The part of Korvid that shows pages used too much memory and was stopped, twice in a short time. Your "
    "login and your data are kept.";
// Why a certificate was not trusted, one line per reason the check gave.
inline constexpr std::string_view certificate_unknown_authority =
    "It was not issued by a certificate authority this computer trusts.";
inline constexpr std::string_view certificate_wrong_name = "It was issued for a different name.";
inline constexpr std::string_view certificate_not_yet_valid =
    "It is not valid yet. Check this computer's date and time.";
inline constexpr std::string_view certificate_expired =
    "It has expired. Check this computer's date and time.";
inline constexpr std::string_view certificate_revoked = "It has been revoked.";
inline constexpr std::string_view certificate_insecure = "It uses an insecure algorithm.";
inline constexpr std::string_view certificate_unchecked = "It could not be checked.";

// ---- One client per profile: the reports of a second start that did not hand over to the running
// client ("{running}" and "{asked}" stand for the services each shows).
inline constexpr std::string_view instance_refused =
    "Korvid already runs on this profile for {running}; close it before starting Korvid for {asked}";
inline constexpr std::string_view instance_unreachable =
    "Korvid already runs on this profile but did not answer; close it before starting Korvid again";

} // namespace korvid::shell::gtk::texts
