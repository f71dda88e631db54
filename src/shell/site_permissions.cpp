/*
 * Converts remembered permission answers between file text and a map keyed by origin and
 * permission, and decides which origins may be granted anything. Reading cuts the text into lines
 * and fields, checks each against the name table and the URL parser, and passes what holds to
 * Store::set; writing walks the map using the same table and words. Rejected or superseded lines
 * are counted in the Reading instead of failing the read.
 */
#include "shell/site_permissions.h"

#include "policy/navigation.h"
#include "url/url.h"

#include <array>
#include <iterator>
#include <set>

namespace korvid::shell::permissions {
namespace {

// These spellings are what saved files contain, so changing one makes older lines with it skip as
// unknown. A permission with no row here would be written with an empty name and not read back.
constexpr std::array<std::pair<Permission, std::string_view>, 9> names = {{
    {Permission::notifications, "notifications"},
    {Permission::geolocation, "geolocation"},
    {Permission::camera, "camera"},
    {Permission::microphone, "microphone"},
    {Permission::display_capture, "display-capture"},
    {Permission::clipboard_read, "clipboard-read"},
    {Permission::device_info, "device-info"},
    {Permission::media_key_system, "media-key-system"},
    {Permission::pointer_lock, "pointer-lock"},
}};

constexpr std::string_view allow_word = "allow";
constexpr std::string_view block_word = "block";

// The next space-separated field of `line`, taken off its front.
std::string_view next_field(std::string_view& line) {
    // Only spaces separate fields, and a run of them counts as one: "  a  b" yields "a" and leaves
    // "  b". An empty result means that nothing but spaces was left.
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const auto end = line.find(' ');
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

} // namespace

std::string_view name(Permission permission) noexcept {
    for (const auto& [value, text] : names) {
        if (value == permission) {
            return text;
        }
    }
    return {};
}

std::optional<Permission> from_name(std::string_view text) noexcept {
    for (const auto& [value, known] : names) {
        if (known == text) {
            return value;
        }
    }
    return std::nullopt;
}

bool may_be_granted(std::string_view origin, std::string_view service_host) {
    // A serialised origin is a URL of its own: scheme, host and port, nothing else.
    const auto url = url::Url::parse(origin);
    // Comparing with the reparsed origin rejects an address that carries more, such as a path; the
    // first test must precede the dereference.
    return url && url->origin() == origin && policy::Rule(std::string(service_host)).window_shows(*url);
}

std::string origin_of(std::string_view address) {
    const auto url = url::Url::parse(address);
    return url ? url->origin() : "null";
}

Store Store::parse(std::string_view text) {
    return read(text).store;
}

Reading Store::read(std::string_view text) {
    Reading reading;
    // The line each kept answer came from, so that a later line for the same key skips it.
    std::map<std::pair<std::string, Permission>, std::size_t> lines;
    // The first skipped lines only: a file of garbage may have millions.
    std::set<std::size_t> first_skipped;
    const auto skip = [&](std::size_t line_number) {
        ++reading.skipped;
        first_skipped.insert(line_number);
        if (first_skipped.size() > Reading::shown_skipped_lines) {
            first_skipped.erase(std::prev(first_skipped.end()));
        }
    };
    std::size_t number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the numbers match the file's own lines.
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Without this, a CRLF file's answers would end in "\r" and match neither word.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.size() > answer_line_limit) {
            skip(number);
            continue;
        }
        const std::string_view origin = next_field(line);
        const auto permission = from_name(next_field(line));
        const std::string_view answer = next_field(line);
        // The fourth field must be empty, though trailing spaces pass. The origin is parsed last,
        // only once the cheaper checks hold.
        if (origin.empty() || !permission || !next_field(line).empty() ||
            (answer != allow_word && answer != block_word) || origin_of(origin) != origin) {
            skip(number);
            continue;
        }
        auto [kept, added] = lines.insert({{std::string(origin), *permission}, number});
        if (!added) {
            skip(kept->second);
            kept->second = number;
        }
        reading.store.set(std::string(origin), *permission,
                          answer == allow_word ? Answer::allow : Answer::block);
    }
    reading.skipped_lines.assign(first_skipped.begin(), first_skipped.end());
    return reading;
}

std::string Store::serialize() const {
    std::string text =
        "# Korvid: the answers to sites' permission requests (origin permission allow|block)\n";
    // Map order makes equal stores serialize to identical text.
    for (const auto& [key, answer] : m_entries) {
        text += key.first;
        text += ' ';
        text += name(key.second);
        text += ' ';
        text += answer == Answer::allow ? allow_word : block_word;
        text += '\n';
    }
    return text;
}

std::optional<Answer> Store::get(std::string_view origin, Permission permission) const {
    const auto found = m_entries.find({std::string(origin), permission});
    if (found == m_entries.end()) {
        // No value means no remembered answer, which is distinct from a remembered block.
        return std::nullopt;
    }
    return found->second;
}

void Store::set(std::string origin, Permission permission, Answer answer) {
    // An origin holds no spaces or line feeds once serialised; anything else would not read back.
    if (origin.empty() || origin.find_first_of(" \n\r") != std::string::npos) {
        return;
    }
    // Replaces any earlier answer for the key, which lets the later line win in read().
    m_entries[{std::move(origin), permission}] = answer;
}

} // namespace korvid::shell::permissions
