// What the download UI decides without a toolkit: the folder a download goes to, the name it gets
// there, and which downloads the window takes at all. The GTK backend (gtk/gtk_downloads.cpp) only
// translates the engine's download events into these questions.
#pragma once

#include "policy/navigation.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvid::shell::downloads {

// The desktop's download folder when it names one (XDG_DOWNLOAD_DIR), else "Downloads" in the home
// folder, as WebView2 falls back to the user's Downloads folder.
[[nodiscard]] std::string download_folder(std::optional<std::string_view> desktop_folder,
                                          std::string_view home);

// A name the file can be written under, from what the server or page suggested: its last path
// component, without control characters, without leading dots or spaces (no hidden files), at most 255
// bytes with the extension kept, and "download" when nothing usable is left.
[[nodiscard]] std::string safe_file_name(std::string_view suggested);

// The first name of "name.ext", "name (1).ext", "name (2).ext", ... that `taken` does not report
// (".tar.gz" and its kind count as one extension). Nothing when ten thousand names are all taken.
[[nodiscard]] std::optional<std::string> unique_file_name(std::string_view name,
                                                          const std::function<bool(std::string_view)>& taken);

// Who stands behind a download the engine is about to write, as the engine tells it.
struct Origin {
    std::string_view address;        // the address the download was requested from
    std::string_view window_address; // the document the window shows
    // The document that asked for it is of the address's own origin, or nothing but the client asked
    // (the request's Sec-Fetch-Site: same-origin or none, which no page can set).
    bool same_origin_request = false;
    // A click or key of the user started this very navigation (or the client's own menu).
    bool user_action = false;
};

// True for the downloads the window writes: while it shows a service page, one the user started, or
// one the service itself started: a file of the service host that a document of the service host asked
// for, or a blob: the service's documents made. A frame of another host starts none on its own, not
// even from the service host.
[[nodiscard]] bool is_services_own(const Origin& origin, const policy::Rule& rule);

} // namespace korvid::shell::downloads
