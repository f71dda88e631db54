// Every text the Linux client shows the user, in plain English, in one place for translation.
#pragma once

#include <string_view>

namespace korvid::shell::gtk::texts {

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
