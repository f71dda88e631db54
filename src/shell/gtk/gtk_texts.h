// Every text the GTK shell shows its user or reports of its own, in plain English, in one place: the
// start-up failures and answers to pages as they appear, and what the user reads, ready for translation.
#pragma once

#include <string>
#include <string_view>

namespace korvid::shell::gtk::texts {

// No display: "cannot open a display: ..." when none is named, otherwise the displays tried, as in
// "cannot open display WAYLAND_DISPLAY=wayland-0 or DISPLAY=:0".
inline constexpr std::string_view no_display_set =
    "cannot open a display: neither WAYLAND_DISPLAY nor DISPLAY is set";
inline constexpr std::string_view cannot_open_display = "cannot open display";
inline constexpr std::string_view wayland_display_is = " WAYLAND_DISPLAY=";
inline constexpr std::string_view display_alternative = " or";
inline constexpr std::string_view x11_display_is = " DISPLAY=";

// Window builder: "{}" stands for the label.
inline constexpr std::string_view label_taken = "a window with label `{}` already exists";
inline constexpr std::string_view local_content_start_unsupported =
    "local content is not served by the GTK shell";

// The answer to a bridge message that is not the bridge's wire format.
inline constexpr std::string_view malformed_bridge_request = "invalid bridge request";
// The answer to a request on the local content scheme that no asset serves.
inline constexpr std::string_view no_local_content = "no local content here";

// A frame's mail, telephone or message address that the user clicked.
inline constexpr std::string_view open_in_mail = "Open this address in your mail application?";
inline constexpr std::string_view open_in_phone = "Open this address in your phone application?";
inline constexpr std::string_view open_in_messages = "Open this address in your messages application?";
inline constexpr std::string_view open_button = "Open";
inline constexpr std::string_view cancel_button = "Cancel";

// A web view that cannot start: "failed to create webview: " and the reason.
inline constexpr std::string_view create_webview_failed = "failed to create webview: ";

// Downloads: the notices at the window's lower edge and the context menu's save items. "{name}" is the
// file's name, "{reason}" the engine's own words for a failure.
inline constexpr std::string_view download_in_progress = "Downloading {name}";
inline constexpr std::string_view download_complete = "{name} downloaded";
inline constexpr std::string_view download_failed_network =
    "{name} could not be downloaded: the connection to the server was lost ({reason})";
inline constexpr std::string_view download_failed_destination =
    "{name} could not be downloaded: the file could not be written ({reason})";
inline constexpr std::string_view download_failed_other = "{name} could not be downloaded ({reason})";
inline constexpr std::string_view download_failed_no_name =
    "{name} could not be downloaded: the download folder has too many files of that name";
inline constexpr std::string_view download_cancel = "Cancel";
inline constexpr std::string_view download_open = "Open";
inline constexpr std::string_view download_show_in_folder = "Show in folder";
inline constexpr std::string_view download_open_failed = "{name} could not be opened: {reason}";
inline constexpr std::string_view notice_dismiss = "Dismiss";
// The context menu's items carry their access key after "_", as the engine's own items do.
inline constexpr std::string_view save_link_as = "Save Lin_k As…";
inline constexpr std::string_view save_image_as = "Sa_ve Image As…";
inline constexpr std::string_view save_video_as = "Save Vi_deo As…";
inline constexpr std::string_view save_audio_as = "Save Au_dio As…";
inline constexpr std::string_view save_dialog_title = "Save As";
inline constexpr std::string_view save_dialog_accept = "Save";
inline constexpr std::string_view save_dialog_cancel = "Cancel";

// Permission prompts: one sentence per permission, "{origin}" the site that asks.
inline constexpr std::string_view permission_notifications = "{origin} wants to show notifications";
inline constexpr std::string_view permission_geolocation = "{origin} wants to know your location";
inline constexpr std::string_view permission_camera = "{origin} wants to use your camera";
inline constexpr std::string_view permission_microphone = "{origin} wants to use your microphone";
inline constexpr std::string_view permission_camera_microphone =
    "{origin} wants to use your camera and microphone";
inline constexpr std::string_view permission_display_capture = "{origin} wants to see your screen";
inline constexpr std::string_view permission_clipboard_read =
    "{origin} wants to see text and images you copied";
inline constexpr std::string_view permission_media_key_system = "{origin} wants to play protected content";
inline constexpr std::string_view permission_pointer_lock =
    "{origin} wants to hide and lock your mouse pointer";
inline constexpr std::string_view permission_allow = "Allow";
inline constexpr std::string_view permission_block = "Block";

// Find in page: the find bar and its match count. {current} and {count} are numbers.
inline constexpr std::string_view find_placeholder = "Find in page";
inline constexpr std::string_view find_matches = "{current} of {count}";
inline constexpr std::string_view find_no_matches = "No matches";
inline constexpr std::string_view find_previous = "Previous match (Shift+Enter)";
inline constexpr std::string_view find_next = "Next match (Enter)";
inline constexpr std::string_view find_close = "Close (Esc)";

// The engine's context menu on editable content; "_" marks the access key.
inline constexpr std::string_view menu_undo = "_Undo";
inline constexpr std::string_view menu_redo = "_Redo";
// The context menu of a misspelt word: leaves the word unmarked for as long as the client runs.
inline constexpr std::string_view spelling_ignore = "_Ignore";

// File inputs: the file chooser's title (one file, several), the folder chooser's title and button.
inline constexpr std::string_view file_chooser_title = "Select File";
inline constexpr std::string_view file_chooser_title_several = "Select Files";
inline constexpr std::string_view folder_chooser_title = "Select a Folder to Upload";
inline constexpr std::string_view folder_chooser_accept = "_Upload";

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
inline constexpr std::string_view retried_by_itself =
    "Korvid tries again by itself in a moment, and as soon as your network connection comes back.";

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

// ---- A page that stopped answering: the notice at the top of the window and its buttons.
inline constexpr std::string_view page_unresponsive =
    "This page isn't answering. You can wait for it, or reload it.";
inline constexpr std::string_view page_unresponsive_wait = "Wait";
inline constexpr std::string_view page_unresponsive_reload = "Reload";

// ---- The answers to permission requests, kept in the profile ("{file}" is the file's path; "{lines}" the
// numbers of the first lines skipped, "2, 5 and 3 more"; "{reason}" the system's words).
inline constexpr std::string_view permissions_skipped =
    "Skipped lines of {file} that are not answers to permission requests, or that a later line "
    "replaces: {lines}. The next answer saved leaves them out.";
inline constexpr std::string_view permissions_and_more = " and {count} more";
inline constexpr std::string_view permissions_save_failed =
    "Failed to save the answers to permission requests: {reason}. They hold until Korvid is closed.";

// ---- One client per profile: the reports of a second start that did not hand over to the running
// client ("{running}" and "{asked}" stand for the services each shows).
inline constexpr std::string_view instance_refused =
    "Korvid already runs on this profile for {running}; close it before starting Korvid for {asked}";
inline constexpr std::string_view instance_unreachable =
    "Korvid already runs on this profile but did not answer; close it before starting Korvid again";

} // namespace korvid::shell::gtk::texts
