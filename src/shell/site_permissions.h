// The answers a user gave to the service's permission requests (notifications, location, camera...),
// remembered per origin, and the rule of who may be asked at all. Platform-free: the GTK backend
// (gtk/gtk_permissions.cpp) keeps them in a file of its own inside the engine's profile folder.
//
// File format (UTF-8 text, one answer per line, written whole on every change):
//     <origin> <permission> <allow|block>
// e.g. "https://app.korvid.com notifications allow". Blank lines and lines starting with "#" are
// comments. A line that does not read as an answer is skipped (and dropped on the next write): one
// longer than answer_line_limit, one whose origin is not a serialised origin (which also keeps out
// anything that is not ASCII), an unknown permission or answer, or extra fields. Where two lines answer
// the same origin and permission the later one holds (a line added at the end changes an answer) and
// the earlier one counts as skipped.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvid::shell::permissions {

// Everything WebKitGTK 2.50 asks a program about. The names are the file's and, where the Permissions
// API has the same permission, the API's names.
enum class Permission {
    notifications,
    geolocation,
    camera,
    microphone,
    display_capture,
    clipboard_read,
    device_info,
    media_key_system,
    pointer_lock,
};

[[nodiscard]] std::string_view name(Permission permission) noexcept;
[[nodiscard]] std::optional<Permission> from_name(std::string_view name) noexcept;

enum class Answer { allow, block };

// True when `origin` (a serialised origin, "https://host[:port]") may ever be granted anything: HTTPS
// on the service host. Every other origin is refused without asking the user.
[[nodiscard]] bool may_be_granted(std::string_view origin, std::string_view service_host);

// The serialised origin of an address ("null" for an opaque one, or when it does not parse).
[[nodiscard]] std::string origin_of(std::string_view address);

// The longest line an answer is read from; the longest serialised origin of the service is far shorter.
inline constexpr std::size_t answer_line_limit = 1024;

struct Reading;

class Store {
public:
    [[nodiscard]] static Store parse(std::string_view text);
    // The answers of a file's text, and the lines it skipped.
    [[nodiscard]] static Reading read(std::string_view text);
    [[nodiscard]] std::string serialize() const;

    [[nodiscard]] std::optional<Answer> get(std::string_view origin, Permission permission) const;
    void set(std::string origin, Permission permission, Answer answer);

    // Every remembered answer, ordered by origin and permission.
    [[nodiscard]] const std::map<std::pair<std::string, Permission>, Answer>& entries() const noexcept {
        return m_entries;
    }

private:
    std::map<std::pair<std::string, Permission>, Answer> m_entries;
};

struct Reading {
    Store store;
    std::size_t skipped = 0; // lines that are neither comments nor answers kept
    // The numbers (from 1) of the first skipped lines, at most shown_skipped_lines of them, ascending.
    std::vector<std::size_t> skipped_lines;
    static constexpr std::size_t shown_skipped_lines = 5;
};

} // namespace korvid::shell::permissions
