// Code point classes, percent-encoding and UTF-8 decoding shared by the URL parser and the host parser.
// The parser works on UTF-8 bytes: once the input is valid UTF-8, percent-encoding a code point is the
// same as percent-encoding each of its bytes, and every set below encodes all bytes above 0x7E.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvid::url::detail {

[[nodiscard]] constexpr bool is_ascii_digit(int c) noexcept {
    return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_alpha(int c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool is_ascii_alphanumeric(int c) noexcept {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
[[nodiscard]] constexpr bool is_ascii_hex_digit(int c) noexcept {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
[[nodiscard]] constexpr int hex_value(int c) noexcept {
    if (is_ascii_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
[[nodiscard]] constexpr bool is_ascii(std::string_view s) noexcept {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// URL Standard #percent-encoded-bytes
// The sets nest (C0 control within fragment and query, query within special-query and path, path within
// userinfo), but each is spelled out below as the standard defines it.
enum class EncodeSet : std::uint8_t {
    c0_control = 1,
    fragment = 2,
    query = 4,
    special_query = 8,
    path = 16,
    userinfo = 32,
};

namespace table {
[[nodiscard]] constexpr bool c0_control(int c) noexcept {
    return c < 0x20 || c > 0x7E;
}
[[nodiscard]] constexpr bool fragment(int c) noexcept {
    return c0_control(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
[[nodiscard]] constexpr bool query(int c) noexcept {
    return c0_control(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
[[nodiscard]] constexpr bool special_query(int c) noexcept {
    return query(c) || c == '\'';
}
[[nodiscard]] constexpr bool path(int c) noexcept {
    return query(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
[[nodiscard]] constexpr bool userinfo(int c) noexcept {
    return path(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
           c == '|';
}
} // namespace table

inline constexpr std::array<std::uint8_t, 256> encode_table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t m = 0;
        m |= table::c0_control(c) ? static_cast<std::uint8_t>(EncodeSet::c0_control) : 0;
        m |= table::fragment(c) ? static_cast<std::uint8_t>(EncodeSet::fragment) : 0;
        m |= table::query(c) ? static_cast<std::uint8_t>(EncodeSet::query) : 0;
        m |= table::special_query(c) ? static_cast<std::uint8_t>(EncodeSet::special_query) : 0;
        m |= table::path(c) ? static_cast<std::uint8_t>(EncodeSet::path) : 0;
        m |= table::userinfo(c) ? static_cast<std::uint8_t>(EncodeSet::userinfo) : 0;
        t[static_cast<std::size_t>(c)] = m;
    }
    return t;
}();

[[nodiscard]] inline bool in_set(unsigned char c, EncodeSet set) noexcept {
    return (encode_table[c] & static_cast<std::uint8_t>(set)) != 0;
}

inline void append_percent_encoded_byte(std::string& out, unsigned char c) {
    constexpr char digits[] = "0123456789ABCDEF";
    const char encoded[3] = {'%', digits[c >> 4], digits[c & 0xF]};
    out.append(encoded, 3);
}

// URL Standard #string-utf-8-percent-encode
// `bytes` must be valid UTF-8. Runs of bytes outside the set are appended in one piece.
inline void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (in_set(c, set)) {
            out.append(bytes.data() + run, i - run);
            append_percent_encoded_byte(out, c);
            run = i + 1;
        }
    }
    out.append(bytes.data() + run, bytes.size() - run);
}

// URL Standard #percent-decode
inline void percent_decode_append(std::string_view input, std::string& out) {
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
            is_ascii_hex_digit(input[i + 2])) {
            out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            i += 2;
        } else {
            out += input[i];
        }
    }
}

// Encoding Standard #utf-8-decoder
// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is not well formed. In that case
// `*error_length` receives the length of the maximal subpart that the decoder replaces with one U+FFFD.
[[nodiscard]] inline std::size_t utf8_sequence_length(std::string_view s, std::size_t i,
                                                      std::size_t* error_length) noexcept {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        *error_length = 1;
        return 0;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < needed; ++k, ++j) {
        if (j >= s.size()) {
            *error_length = j - i;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[j]);
        if (b < lower || b > upper) {
            // The offending byte is not part of the error: the decoder reads it again.
            *error_length = j - i;
            return 0;
        }
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

[[nodiscard]] inline bool is_valid_utf8(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t error_length = 0;
        const std::size_t n = utf8_sequence_length(s, i, &error_length);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// Encoding Standard #utf-8-decode-without-bom
// Appends `s` with every ill-formed subsequence replaced by U+FFFD, as UTF-8.
inline void utf8_decode_without_bom_append(std::string& out, std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t error_length = 0;
        const std::size_t n = utf8_sequence_length(s, i, &error_length);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += error_length;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
}

} // namespace korvid::url::detail
