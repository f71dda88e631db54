#include "shell/downloads.h"

#include "url/url.h"

#include <array>

namespace korvid::shell::downloads {
namespace {

constexpr std::size_t max_name_bytes = 255;

// Extensions of two parts that a file manager shows as one: "archive (1).tar.gz", not
// "archive.tar (1).gz".
constexpr std::array<std::string_view, 5> compound_extensions = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst",
                                                                 ".tar.lz"};

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// The position where the extension starts, or name.size() when there is none. A leading dot is part of
// the stem (no such names reach here, but the rule stays right on its own).
std::size_t extension_start(std::string_view name) {
    for (std::string_view compound : compound_extensions) {
        if (name.size() > compound.size() && ends_with_ascii_ci(name, compound)) {
            return name.size() - compound.size();
        }
    }
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

std::string download_folder(std::optional<std::string_view> desktop_folder, std::string_view home) {
    if (desktop_folder && !desktop_folder->empty()) {
        return std::string(*desktop_folder);
    }
    std::string folder(home);
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + "Downloads";
}

std::string safe_file_name(std::string_view suggested) {
    const auto separator = suggested.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        suggested.remove_prefix(separator + 1);
    }
    std::string name;
    for (char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        name += byte < 0x20 || byte == 0x7F ? '_' : c;
    }
    const auto first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        return "download";
    }
    name.erase(0, first);
    name.erase(name.find_last_not_of(". ") + 1);
    if (name.size() > max_name_bytes) {
        const std::size_t dot = extension_start(name);
        const std::string extension = name.substr(dot);
        if (extension.size() >= max_name_bytes / 2) {
            name = std::string(cut_utf8(name, max_name_bytes));
        } else {
            name = std::string(
                       cut_utf8(std::string_view(name).substr(0, dot), max_name_bytes - extension.size())) +
                   extension;
        }
    }
    return name;
}

std::optional<std::string> unique_file_name(std::string_view name,
                                            const std::function<bool(std::string_view)>& taken) {
    if (!taken(name)) {
        return std::string(name);
    }
    const std::size_t dot = extension_start(name);
    const std::string_view extension = name.substr(dot);
    for (int number = 1; number < 10000; ++number) {
        const std::string suffix = " (" + std::to_string(number) + ")";
        // The number must survive the name limit: the stem gives way, never the number or extension.
        const std::string_view stem = cut_utf8(
            name.substr(0, dot), max_name_bytes - std::min(max_name_bytes, suffix.size() + extension.size()));
        std::string candidate = std::string(stem) + suffix + std::string(extension);
        if (!taken(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool is_services_own(const Origin& origin, const policy::Rule& rule) {
    const auto window = url::Url::parse(origin.window_address);
    if (!window || !rule.window_shows(*window)) {
        return false;
    }
    if (origin.user_action) {
        return true;
    }
    const auto address = url::Url::parse(origin.address);
    if (!address) {
        return false;
    }
    if (rule.window_shows(*address)) {
        return origin.same_origin_request;
    }
    // A blob: address carries the origin of the document that made it: "blob:https://host/<uuid>".
    if (address->scheme() == "blob") {
        const auto maker = url::Url::parse(address->pathname());
        return maker && rule.window_shows(*maker);
    }
    return false;
}

} // namespace korvid::shell::downloads
