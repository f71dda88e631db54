// Every text the GTK shell shows its user or reports of its own, in plain English, in one place: the
// start-up failures and answers to pages as they appear, and what the user reads, ready for translation.
#pragma once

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

// A start-up pass or setup hook that threw something other than a standard exception.
inline constexpr std::string_view unknown_error = "unknown error";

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

// File inputs: the file chooser's title (one file, several), the folder chooser's title and button.
inline constexpr std::string_view file_chooser_title = "Select File";
inline constexpr std::string_view file_chooser_title_several = "Select Files";
inline constexpr std::string_view folder_chooser_title = "Select a Folder to Upload";
inline constexpr std::string_view folder_chooser_accept = "_Upload";

} // namespace korvid::shell::gtk::texts
