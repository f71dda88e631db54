#include "url/host.h"

#include "url/idna.h"
#include "url/text.h"
#include "url/url.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace korvid::url::detail {
namespace {

constexpr const char* invalid_ipv4 = "invalid IPv4 address";
constexpr const char* invalid_ipv6 = "invalid IPv6 address";

// URL Standard #forbidden-host-code-point
[[nodiscard]] constexpr bool is_forbidden_host_code_point(unsigned char c) noexcept {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// URL Standard #forbidden-domain-code-point
[[nodiscard]] constexpr bool is_forbidden_domain_code_point(unsigned char c) noexcept {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// URL Standard #ipv4-number-parser
[[nodiscard]] std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // 1. If input is the empty string, then return failure.
    if (input.empty()) {
        return std::nullopt;
    }
    // 2. Let R be 10.
    std::uint64_t radix = 10;
    // 3. If input contains at least two code points and the first two code points are either "0X" or
    //    "0x", then remove the first two code points from input and set R to 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    }
    // 4. Otherwise, if input contains at least two code points and the first code point is U+0030 (0),
    //    then remove the first code point from input and set R to 8.
    else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 5. If input is the empty string, then return (0, true).
    if (input.empty()) {
        return 0;
    }
    // 6. If input contains a code point that is not a radix-R digit, then return failure.
    // 7. Let output be the mathematical integer value that is represented by input in radix-R notation.
    std::uint64_t output = 0;
    for (const char c : input) {
        const int digit = hex_value(c);
        if (digit < 0 || static_cast<std::uint64_t>(digit) >= radix) {
            return std::nullopt;
        }
        // NOTE: The standard's integers are unbounded. Every value of 2^32 or more fails the same checks
        // in the IPv4 parser, so saturating just above that keeps the arithmetic in 64 bits.
        output = std::min<std::uint64_t>(output * radix + static_cast<std::uint64_t>(digit),
                                         std::uint64_t{1} << 33);
    }
    // 8. Return (output, validationError).
    return output;
}

// URL Standard #ends-in-a-number-checker
[[nodiscard]] bool ends_in_a_number(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then:
    //    1. If parts's size is 1, then return false.
    //    2. Remove the last item from parts.
    if (input.empty()) {
        return false;
    }
    if (input.back() == '.') {
        input.remove_suffix(1);
    }
    // 3. Let last be the last item in parts.
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_ascii_digit(c); })) {
        return true;
    }
    // 5. If parsing last as an IPv4 number does not return failure, then return true.
    // 6. Return false.
    return parse_ipv4_number(last).has_value();
}

// URL Standard #concept-ipv4-serializer
void serialize_ipv4(std::uint32_t address, std::string& out) {
    // 1. Let output be the empty string.
    // 2. Let n be the value of address.
    // 3. For each i in the range 1 to 4, inclusive: prepend n % 256, serialised, to output; unless i is 4,
    //    prepend U+002E (.) to output; set n to floor(n / 256).
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) {
            out += '.';
        }
    }
}

using Ipv6Address = std::array<std::uint16_t, 8>;

// URL Standard #concept-ipv6-parser
[[nodiscard]] std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    Ipv6Address address{};
    // 2. Let pieceIndex be 0.
    std::size_t piece_index = 0;
    // 3. Let compress be null.
    std::optional<std::size_t> compress;
    // 4. Let pointer be a pointer for input.
    std::size_t pointer = 0;
    const auto c_at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };
    // 5. If c is U+003A (:), then:
    if (c_at(pointer) == ':') {
        // 1. If remaining does not start with U+003A (:), IPv6-invalid-compression validation error,
        //    return failure.
        if (c_at(pointer + 1) != ':') {
            return std::nullopt;
        }
        // 2. Increase pointer by 2.
        pointer += 2;
        // 3. Increase pieceIndex by 1 and then set compress to pieceIndex.
        ++piece_index;
        compress = piece_index;
    }
    // 6. While c is not the EOF code point:
    while (c_at(pointer) != -1) {
        // 1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
        if (piece_index == 8) {
            return std::nullopt;
        }
        // 2. If c is U+003A (:), then:
        if (c_at(pointer) == ':') {
            // 1. If compress is non-null, IPv6-multiple-compression validation error, return failure.
            if (compress) {
                return std::nullopt;
            }
            // 2. Increase pointer and pieceIndex by 1, set compress to pieceIndex, and then continue.
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 3. Let value and length be 0.
        std::uint32_t value = 0;
        std::size_t length = 0;
        // 4. While length is less than 4 and c is an ASCII hex digit, set value to value × 0x10 + c
        //    interpreted as hexadecimal number, and increase pointer and length by 1.
        while (length < 4 && is_ascii_hex_digit(c_at(pointer))) {
            value = value * 0x10 + static_cast<std::uint32_t>(hex_value(c_at(pointer)));
            ++pointer;
            ++length;
        }
        // 5. If c is U+002E (.), then:
        if (c_at(pointer) == '.') {
            // 1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return failure.
            if (length == 0) {
                return std::nullopt;
            }
            // 2. Decrease pointer by length.
            pointer -= length;
            // 3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation error, return
            //    failure.
            if (piece_index > 6) {
                return std::nullopt;
            }
            // 4. Let numbersSeen be 0.
            int numbers_seen = 0;
            // 5. While c is not the EOF code point:
            while (c_at(pointer) != -1) {
                // 1. Let ipv4Piece be null.
                std::optional<std::uint32_t> ipv4_piece;
                // 2. If numbersSeen is greater than 0, then: if c is a U+002E (.) and numbersSeen is less
                //    than 4, then increase pointer by 1; otherwise, validation error, return failure.
                if (numbers_seen > 0) {
                    if (c_at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                // 3. If c is not an ASCII digit, validation error, return failure.
                if (!is_ascii_digit(c_at(pointer))) {
                    return std::nullopt;
                }
                // 4. While c is an ASCII digit:
                while (is_ascii_digit(c_at(pointer))) {
                    // 1. Let number be c interpreted as decimal number.
                    const auto number = static_cast<std::uint32_t>(c_at(pointer) - '0');
                    // 2. If ipv4Piece is null, set it to number; otherwise, if ipv4Piece is 0, validation
                    //    error, return failure; otherwise, set ipv4Piece to ipv4Piece × 10 + number.
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    // 3. If ipv4Piece is greater than 255, validation error, return failure.
                    if (*ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    // 4. Increase pointer by 1.
                    ++pointer;
                }
                // 5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                // 6. Increase numbersSeen by 1.
                ++numbers_seen;
                // 7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            // 6. If numbersSeen is not 4, validation error, return failure.
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            // 7. Break.
            break;
        }
        // 6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is the EOF code point, validation
        //    error, return failure.
        if (c_at(pointer) == ':') {
            ++pointer;
            if (c_at(pointer) == -1) {
                return std::nullopt;
            }
        }
        // 7. Otherwise, if c is not the EOF code point, validation error, return failure.
        else if (c_at(pointer) != -1) {
            return std::nullopt;
        }
        // 8. Set address[pieceIndex] to value.
        address[piece_index] = static_cast<std::uint16_t>(value);
        // 9. Increase pieceIndex by 1.
        ++piece_index;
    }
    // 7. If compress is non-null, then:
    if (compress) {
        // 1. Let swaps be pieceIndex − compress.
        std::size_t swaps = piece_index - *compress;
        // 2. Set pieceIndex to 7.
        piece_index = 7;
        // 3. While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex] with
        //    address[compress + swaps − 1], and then decrease both pieceIndex and swaps by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    }
    // 8. Otherwise, if compress is null and pieceIndex is not 8, validation error, return failure.
    else if (piece_index != 8) {
        return std::nullopt;
    }
    // 9. Return address.
    return address;
}

// URL Standard #concept-ipv6-serializer
void serialize_ipv6(const Ipv6Address& address, std::string& out) {
    // 1. Let output be the empty string.
    // 2. Let compress be an index to the first IPv6 piece in the first longest sequences of address's
    //    IPv6 pieces that are 0. If there is no sequence of address's IPv6 pieces that are 0 that is
    //    longer than 1, then set compress to null.
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) {
            ++end;
        }
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    // 3. Let ignore0 be false.
    bool ignore0 = false;
    // 4. For each pieceIndex in the range 0 to 7, inclusive:
    for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
        // 1. If ignore0 is true and address[pieceIndex] is 0, then continue.
        if (ignore0 && address[piece_index] == 0) {
            continue;
        }
        // 2. Otherwise, if ignore0 is true, set ignore0 to false.
        ignore0 = false;
        // 3. If compress is pieceIndex, then: let separator be "::" if pieceIndex is 0, and U+003A (:)
        //    otherwise; append separator to output; set ignore0 to true and continue.
        if (compress == piece_index) {
            out += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // 4. Append address[pieceIndex], represented as the shortest possible lowercase hexadecimal
        //    number, to output.
        constexpr char digits[] = "0123456789abcdef";
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int nibble = (address[piece_index] >> shift) & 0xF;
            if (nibble != 0 || started || shift == 0) {
                out += digits[nibble];
                started = true;
            }
        }
        // 5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (piece_index != 7) {
            out += ':';
        }
    }
    // 5. Return output.
}

// URL Standard #concept-opaque-host-parser
[[nodiscard]] const char* parse_opaque_host(std::string_view input, std::string& out) {
    // 1. If input contains a forbidden host code point, host-invalid-code-point validation error, return
    //    failure.
    for (const char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
            return "invalid host character";
        }
    }
    // 2.-3. (validation errors only)
    // 4. Return the result of running UTF-8 percent-encode on input using the C0 control percent-encode
    //    set.
    percent_encode_append(out, input, EncodeSet::c0_control);
    return nullptr;
}

} // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: IPv4-empty-part validation error; if parts's
    //    size is greater than 1, then remove the last item from parts.
    if (!input.empty() && input.back() == '.') {
        input.remove_suffix(1);
    }
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
    // 4. Let numbers be an empty list.
    // 5. For each part of parts: let result be the result of parsing part; if result is failure,
    //    IPv4-non-numeric-part validation error, return failure; append result[0] to numbers.
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part =
            input.substr(start, dot == std::string_view::npos ? input.npos : dot - start);
        if (count == 4) {
            return std::nullopt;
        }
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers[count++] = *number;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // 6. If any item in numbers is greater than 255, IPv4-out-of-range-part validation error.
    // 7. If any but the last item in numbers is greater than 255, then return failure.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size), then return
    //    failure.
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return std::nullopt;
    }
    // 9. Let ipv4 be the last item in numbers.
    std::uint64_t ipv4 = numbers[count - 1];
    // 10. Remove the last item from numbers.
    // 11. Let counter be 0.
    // 12. For each n of numbers: increment ipv4 by n × 256^(3 − counter); increment counter by 1.
    for (std::size_t counter = 0; counter + 1 < count; ++counter) {
        ipv4 += numbers[counter] << (8 * (3 - counter));
    }
    // 13. Return ipv4.
    return static_cast<std::uint32_t>(ipv4);
}

const char* domain_to_ascii_append(std::string_view domain, std::string& out) {
    const std::size_t start = out.size();
    // 1. Let result be the result of running UTS #46's ToASCII with domain_name set to domain,
    //    CheckHyphens set to beStrict, CheckBidi set to true, CheckJoiners set to true,
    //    UseSTD3ASCIIRules set to beStrict, Transitional_Processing set to false, VerifyDnsLength set to
    //    beStrict, and IgnoreInvalidPunycode set to false.
    //    An ASCII domain with beStrict false only needs ASCII lowercasing: the standard leaves ASCII
    //    labels, "xn--" ones included, as they are, so UTS #46 only runs for non-ASCII input.
    if (is_ascii(domain)) {
        out.resize(start + domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) {
            out[start + i] = ascii_lower(domain[i]);
        }
    }
    // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
    else if (!uts46_to_ascii_append(domain, out)) {
        return "invalid international domain name";
    }
    // 3. If result is the empty string, domain-to-ASCII validation error, return failure.
    if (out.size() == start) {
        return "empty host";
    }
    // 4. Return result.
    return nullptr;
}

const char* parse_host(std::string_view input, HostKind kind, std::string& out) {
    // 1. If input starts with U+005B ([), then: if input does not end with U+005D (]), IPv6-unclosed
    //    validation error, return failure; return the result of IPv6 parsing input with its leading U+005B
    //    ([) and trailing U+005D (]) removed.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return invalid_ipv6;
        }
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return invalid_ipv6;
        }
        // URL Standard #concept-host-serializer: "[", the IPv6 serialisation, "]".
        out += '[';
        serialize_ipv6(*address, out);
        out += ']';
        return nullptr;
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (kind == HostKind::opaque) {
        return parse_opaque_host(input, out);
    }
    // 3. Assert: input is not the empty string.
    // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of input.
    // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
    // 6. If asciiDomain is failure, then return failure.
    const std::size_t start = out.size();
    // Most hosts are ASCII without "%": then steps 4 to 7 come down to lowercasing and checking each code
    // point, done here in one pass. (A forbidden code point is only final in ASCII input: followed by a
    // combining mark, "<" becomes part of another code point under UTS #46.)
    out.resize(start + input.size());
    bool simple = true;
    bool forbidden = false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        if (c >= 0x80 || c == '%') {
            simple = false;
            break;
        }
        forbidden = forbidden || is_forbidden_domain_code_point(c);
        out[start + i] = ascii_lower(static_cast<char>(c));
    }
    if (simple && forbidden) {
        return "invalid domain character";
    }
    if (simple && input.empty()) {
        return "empty host";
    }
    if (!simple) {
        out.resize(start);
        const char* error = nullptr;
        if (input.find('%') == std::string_view::npos) {
            // The input is already valid UTF-8, so decoding it changes nothing.
            error = domain_to_ascii_append(input, out);
        } else {
            std::string decoded;
            percent_decode_append(input, decoded);
            if (is_valid_utf8(decoded)) {
                error = domain_to_ascii_append(decoded, out);
            } else {
                std::string replaced;
                utf8_decode_without_bom_append(replaced, decoded);
                error = domain_to_ascii_append(replaced, out);
            }
        }
        if (error != nullptr) {
            return error;
        }
    }
    const std::string_view ascii_domain(out.data() + start, out.size() - start);
    // 7. If asciiDomain contains a forbidden domain code point, domain-invalid-code-point validation
    //    error, return failure.
    if (!simple) {
        for (const char c : ascii_domain) {
            if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
                return "invalid domain character";
            }
        }
    }
    // 8. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
    if (ends_in_a_number(ascii_domain)) {
        const auto address = parse_ipv4(ascii_domain);
        if (!address) {
            return invalid_ipv4;
        }
        out.resize(start);
        serialize_ipv4(*address, out);
    }
    // 9. Return asciiDomain.
    return nullptr;
}

} // namespace korvid::url::detail

namespace korvid::url {

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // The argument is UTF-8 from the caller; decode it as the parser decodes its input.
    std::string result;
    const char* error = nullptr;
    if (detail::is_valid_utf8(domain)) {
        error = detail::domain_to_ascii_append(domain, result);
    } else {
        std::string replaced;
        detail::utf8_decode_without_bom_append(replaced, domain);
        error = detail::domain_to_ascii_append(replaced, result);
    }
    if (error != nullptr) {
        return std::nullopt;
    }
    return result;
}

} // namespace korvid::url
