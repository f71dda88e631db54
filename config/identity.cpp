// The package information and the semantic-version parser it reads the version text with.
#include "config/identity.h"

#include <charconv>
#include <optional>
#include <stdexcept>

namespace korvid::config {
namespace {

// SemVer identifiers: non-empty runs of [0-9A-Za-z-]; numeric pre-release identifiers without leading
// zeros.
bool valid_identifier(std::string_view id, bool numeric_needs_no_leading_zero) {
    if (id.empty()) {
        return false;
    }
    // Stays true only while each character is a digit, which is how a numeric identifier is told
    // from an alphanumeric one.
    bool all_digits = true;
    for (char c : id) {
        bool digit = c >= '0' && c <= '9';
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!digit && !alpha) {
            return false;
        }
        all_digits = all_digits && digit;
    }
    // For a pre-release, "0" passes and "01" fails, while "0a" passes because the letter makes it
    // alphanumeric. Build metadata may hold "01".
    return !(numeric_needs_no_leading_zero && all_digits && id.size() > 1 && id[0] == '0');
}

Result<std::vector<std::string>> identifiers(std::string_view text, bool pre_release) {
    std::vector<std::string> out;
    for (;;) {
        auto dot = text.find('.');
        // Without a dot, find gives npos and substr takes the whole rest, so the last identifier
        // needs no separate case.
        auto id = text.substr(0, dot);
        if (!valid_identifier(id, pre_release)) {
            return Error{"invalid " + std::string(pre_release ? "pre-release" : "build metadata") +
                         " identifier \"" + std::string(id) + "\""};
        }
        out.emplace_back(id);
        if (dot == std::string_view::npos) {
            return out;
        }
        // After a trailing dot this leaves empty text, and the next round rejects it as an empty
        // identifier: "rc." fails just as "rc..1" does.
        text.remove_prefix(dot + 1);
    }
}

Result<std::uint64_t> core_number(std::string_view text, std::string_view what) {
    if (text.empty()) {
        return Error{"empty " + std::string(what) + " version number"};
    }
    if (text.size() > 1 && text[0] == '0') {
        return Error{"leading zero in " + std::string(what) + " version number"};
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so the end check is what refuses
    // "1x". A value beyond 64 bits sets ec.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return Error{"invalid " + std::string(what) + " version number \"" + std::string(text) + "\""};
    }
    return value;
}

// Splits the identifiers after the first `separator` off `text` into `out`: build metadata after "+",
// then the pre-release after "-" in what is left.
std::optional<Error> split_off(std::string_view& text, char separator, std::vector<std::string>& out) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    auto parsed = identifiers(text.substr(at + 1), separator == '-');
    if (!parsed) {
        return std::move(parsed).error();
    }
    out = std::move(parsed).value();
    // Both out and text change only once the identifiers have parsed; on an error they keep their
    // old values.
    text = text.substr(0, at);
    return std::nullopt;
}

} // namespace

Result<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    // Build metadata must come off first because it may contain hyphens: in "1.0.0+a-b" the hyphen
    // would otherwise start a pre-release. "1.0.0-rc.1+5" gives build "5", then pre-release "rc"
    // and "1", and leaves "1.0.0".
    if (auto error = split_off(text, '+', version.build)) {
        return std::move(*error);
    }
    if (auto error = split_off(text, '-', version.pre_release)) {
        return std::move(*error);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    std::string_view names[] = {"major", "minor", "patch"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) {
            return Error{"expected MAJOR.MINOR.PATCH"};
        }
        auto number = core_number(text.substr(0, dot), names[i]);
        if (!number) {
            return std::move(number).error();
        }
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

PackageInfo package_info() {
    auto version = parse_semver(version_text);
    if (!version) {
        throw std::logic_error("the compiled version does not parse: " + version.error().message);
    }
    // authors and description are not set here and stay empty.
    PackageInfo package;
    package.name = std::string(product_name);
    package.version = std::move(version).value();
    package.package_name = std::string(executable_name);
    return package;
}

} // namespace korvid::config
