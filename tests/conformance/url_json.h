// A parsed URL as a JSON object with the keys of the web-platform-tests URL data, shared by url-dump and
// the conformance test.
#pragma once

#include "url/text.h"
#include "url/url.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace korvid::url::testing {

namespace detail {

// Percent-decoding after "+" became a space, as the application/x-www-form-urlencoded parser does. The
// bytes may be ill-formed UTF-8; the serialiser below encodes every non-ASCII byte, so the replacement
// U+FFFD of "UTF-8 decode without BOM" is applied there.
[[nodiscard]] inline std::string form_decode(std::string_view s) {
    std::string spaced(s);
    for (char& c : spaced) {
        if (c == '+') {
            c = ' ';
        }
    }
    std::string out;
    korvid::url::detail::percent_decode_append(spaced, out);
    return out;
}

// Replaces each ill-formed UTF-8 subsequence by U+FFFD (maximal subparts, as the Encoding Standard's
// decoder does), so that the serialisation matches what a browser's URLSearchParams holds.
[[nodiscard]] inline std::string utf8_replace(std::string_view s) {
    std::string out;
    korvid::url::detail::utf8_decode_without_bom_append(out, s);
    return out;
}

// URL Standard #concept-urlencoded-byte-serializer with spaceAsPlus: only ASCII
// alphanumerics, "*", "-", "." and "_" stay as they are.
inline void form_encode(std::string& out, std::string_view s) {
    using namespace korvid::url::detail;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_ascii_alphanumeric(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            append_percent_encoded_byte(out, c);
        }
    }
}

} // namespace detail

// What `url.searchParams.toString()` returns: the query parsed as application/x-www-form-urlencoded
// and serialised again. URLSearchParams is not part of the parser; the data checks it for a few cases, so
// the test side computes it from the parser's query.
[[nodiscard]] inline std::string search_params(std::string_view search) {
    if (!search.empty() && search.front() == '?') {
        search.remove_prefix(1);
    }
    std::string out;
    std::size_t start = 0;
    while (start <= search.size()) {
        std::size_t end = search.find('&', start);
        if (end == std::string_view::npos) {
            end = search.size();
        }
        const std::string_view pair = search.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            const std::string_view name = pair.substr(0, eq);
            const std::string_view value =
                eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
            if (!out.empty()) {
                out += '&';
            }
            detail::form_encode(out, detail::utf8_replace(detail::form_decode(name)));
            out += '=';
            detail::form_encode(out, detail::utf8_replace(detail::form_decode(value)));
        }
        start = end + 1;
    }
    return out;
}

// Keys in the order of the data files, so that a dump reads like them.
[[nodiscard]] inline nlohmann::ordered_json to_json(const Url& url) {
    return nlohmann::ordered_json{
        {"href", url.href()},
        {"origin", url.origin()},
        {"protocol", url.protocol()},
        {"username", url.username()},
        {"password", url.password()},
        {"host", url.host_and_port()},
        {"hostname", url.hostname()},
        {"port", url.port_string()},
        {"pathname", url.pathname()},
        {"search", url.search()},
        {"searchParams", search_params(url.search())},
        {"hash", url.hash()},
    };
}

// Parses `input` against `base` as `new URL(input, base)` does: a base that fails to parse makes the
// whole call fail. Returns {"failure": true} on failure.
[[nodiscard]] inline nlohmann::ordered_json parse_to_json(std::string_view input, const std::string* base) {
    const nlohmann::ordered_json failure{{"failure", true}};
    if (base != nullptr) {
        const auto parsed_base = Url::parse(*base);
        if (!parsed_base) {
            return failure;
        }
        const auto parsed = Url::parse(input, &*parsed_base);
        return parsed ? to_json(*parsed) : failure;
    }
    const auto parsed = Url::parse(input);
    return parsed ? to_json(*parsed) : failure;
}

} // namespace korvid::url::testing
