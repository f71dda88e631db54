// The basic URL parser, written into one string: the parser visits a URL's components in the order the
// URL serialiser writes them, so each component is appended to Url::m_href as it is parsed and recorded as
// an offset. Where the standard builds a buffer first (authority, host, port), the buffer is a range of
// the input instead.
#include "url/host.h"
#include "url/text.h"
#include "url/url.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvid::url {
namespace {

using detail::EncodeSet;

// URL Standard #concept-basic-url-parser (the states reachable without a state override)
enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

constexpr int eof = -1;

// Byte classes for the loops that consume a run of input at once: which bytes end a run in each state,
// and which bytes make the input need a cleaned copy.
enum Stop : std::uint8_t {
    stop_special_path = 1, // "/", "\\", "?", "#"
    stop_path = 2,         // "/", "?", "#"
    stop_query = 4,        // "#"
    stop_opaque_path = 8,  // "?", "#", " "
    needs_copy = 16,       // ASCII tab or newline, or a non-ASCII byte that may start an ill-formed sequence
};

inline constexpr std::array<std::uint8_t, 256> stop_table = [] {
    std::array<std::uint8_t, 256> t{};
    const auto add = [&t](unsigned char c, Stop stop) { t[c] = static_cast<std::uint8_t>(t[c] | stop); };
    for (const unsigned char c : {'/', '\\', '?', '#'}) {
        add(c, stop_special_path);
    }
    for (const unsigned char c : {'/', '?', '#'}) {
        add(c, stop_path);
    }
    add('#', stop_query);
    for (const unsigned char c : {'?', '#', ' '}) {
        add(c, stop_opaque_path);
    }
    for (const unsigned char c : {'\t', '\n', '\r'}) {
        add(c, needs_copy);
    }
    for (int c = 0x80; c < 0x100; ++c) {
        add(static_cast<unsigned char>(c), needs_copy);
    }
    return t;
}();

// NOTE: The standard puts no bound on a URL's length. Offsets into the serialisation are 32-bit: a 16 MiB
// input serialises to well under 1 GiB even when every byte is percent-encoded or a host expands under
// UTS #46, and a base of at most 1 GiB leaves room for that, so longer inputs or bases fail instead.
// Browsers refuse far shorter URLs for navigation.
constexpr std::size_t max_input_length = std::size_t{1} << 24;
constexpr std::size_t max_base_length = std::size_t{1} << 30;

[[nodiscard]] constexpr bool is_scheme_code_point(int c) noexcept {
    return detail::is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

void append_lowercase(std::string& out, std::string_view s) {
    const std::size_t start = out.size();
    out.resize(start + s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out[start + i] = detail::ascii_lower(s[i]);
    }
}

// URL Standard #windows-drive-letter
[[nodiscard]] bool is_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && detail::is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// URL Standard #normalized-windows-drive-letter
[[nodiscard]] bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && detail::is_ascii_alpha(s[0]) && s[1] == ':';
}

// URL Standard #start-with-a-windows-drive-letter
[[nodiscard]] bool starts_with_windows_drive_letter(std::string_view s) noexcept {
    // 1. Its length is greater than or equal to 2.
    // 2. Its first two code points are a Windows drive letter.
    // 3. Its length is 2 or its third code point is U+002F (/), U+005C (\), U+003F (?), or U+0023 (#).
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// URL Standard #single-dot-path-segment
[[nodiscard]] bool is_single_dot_segment(std::string_view s) noexcept {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E'));
}

// URL Standard #double-dot-path-segment
[[nodiscard]] bool is_double_dot_segment(std::string_view s) noexcept {
    const auto is_dot = [](std::string_view part) { return is_single_dot_segment(part); };
    switch (s.size()) {
    case 2:
        return s == "..";
    case 4:
        return (is_dot(s.substr(0, 1)) && is_dot(s.substr(1))) ||
               (is_dot(s.substr(0, 3)) && is_dot(s.substr(3)));
    case 6:
        return is_dot(s.substr(0, 3)) && is_dot(s.substr(3));
    default:
        return false;
    }
}

// URL Standard #special-scheme
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

// URL Standard #concept-basic-url-parser, the steps before the state machine:
// 1. Remove any leading and trailing C0 control or space from input.
// 2.-3. Remove all ASCII tab or newline from input.
// The caller's bytes are decoded as UTF-8 first (each ill-formed subsequence becomes U+FFFD), so a tab
// cannot join the halves of a broken sequence. Only input that needs a change is copied.
[[nodiscard]] std::string_view prepare_input(std::string_view raw, std::string& storage) {
    std::size_t begin = 0;
    std::size_t end = raw.size();
    while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) {
        --end;
    }
    const std::string_view input = raw.substr(begin, end - begin);
    const auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    bool clean = true;
    std::size_t i = 0;
    // Eight bytes at a time while none of them is non-ASCII, a tab or a newline.
    for (; i + 8 <= input.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, input.data() + i, 8);
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        const auto has_zero_byte = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
        if ((word & highs) != 0 || has_zero_byte(word ^ (ones * '\t')) ||
            has_zero_byte(word ^ (ones * '\n')) || has_zero_byte(word ^ (ones * '\r'))) {
            break;
        }
    }
    while (i < input.size() && clean) {
        if ((stop_table[static_cast<unsigned char>(input[i])] & needs_copy) == 0) {
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(input[i]) < 0x80) {
            clean = false;
            break;
        }
        std::size_t error_length = 0;
        const std::size_t length = detail::utf8_sequence_length(input, i, &error_length);
        clean = length != 0;
        i += length;
    }
    if (clean) {
        return input;
    }
    storage.reserve(input.size() + 8);
    for (std::size_t j = 0; j < input.size();) {
        if (static_cast<unsigned char>(input[j]) < 0x80) {
            if (!is_tab_or_newline(input[j])) {
                storage += input[j];
            }
            ++j;
            continue;
        }
        std::size_t error_length = 0;
        const std::size_t length = detail::utf8_sequence_length(input, j, &error_length);
        if (length == 0) {
            storage += "\xEF\xBF\xBD";
            j += error_length;
        } else {
            storage.append(input.data() + j, length);
            j += length;
        }
    }
    return storage;
}

} // namespace

class Parser {
public:
    [[nodiscard]] static Result<Url> parse(std::string_view raw, const Url* base);

private:
    Parser(std::string_view input, const Url* base) : m_input(input), m_base(base), m_out(m_url.m_href) {}

    [[nodiscard]] const char* run();

    [[nodiscard]] int at(std::ptrdiff_t i) const noexcept {
        return i >= 0 && static_cast<std::size_t>(i) < m_input.size() ? static_cast<unsigned char>(m_input[i])
                                                                      : eof;
    }
    [[nodiscard]] std::string_view input_range(std::ptrdiff_t begin, std::ptrdiff_t end) const noexcept {
        return m_input.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    }
    [[nodiscard]] std::string_view rest(std::ptrdiff_t from) const noexcept {
        return static_cast<std::size_t>(from) < m_input.size()
                   ? m_input.substr(static_cast<std::size_t>(from))
                   : std::string_view();
    }
    [[nodiscard]] std::uint32_t here() const noexcept { return static_cast<std::uint32_t>(m_out.size()); }
    [[nodiscard]] bool special() const noexcept { return m_url.is_special(); }
    [[nodiscard]] Stop path_stop() const noexcept { return special() ? stop_special_path : stop_path; }
    [[nodiscard]] bool base_is_file() const noexcept {
        return m_base != nullptr && m_base->m_scheme_type == Url::SchemeType::file;
    }

    void set_scheme_type();
    void copy_base_scheme();
    void begin_authority();
    void set_null_host();
    void copy_base_authority();
    void copy_base_path();
    void copy_base_query();
    void start_query();
    void start_fragment();
    void shorten_path();
    [[nodiscard]] const char* write_host(std::string_view buffer, detail::HostKind kind);
    [[nodiscard]] std::ptrdiff_t append_run(std::ptrdiff_t from, Stop stop, EncodeSet set);
    void finish();

    std::string_view m_input;
    const Url* m_base;
    Url m_url;
    std::string& m_out;
};

void Parser::set_scheme_type() {
    const std::string_view scheme(m_out.data(), m_url.m_scheme_end);
    using T = Url::SchemeType;
    T type = T::other;
    if (scheme == "http") {
        type = T::http;
    } else if (scheme == "https") {
        type = T::https;
    } else if (scheme == "ws") {
        type = T::ws;
    } else if (scheme == "wss") {
        type = T::wss;
    } else if (scheme == "ftp") {
        type = T::ftp;
    } else if (scheme == "file") {
        type = T::file;
    }
    m_url.m_scheme_type = type;
}

void Parser::copy_base_scheme() {
    m_out.append(m_base->m_href, 0, m_base->m_scheme_end + 1);
    m_url.m_scheme_end = m_base->m_scheme_end;
    m_url.m_scheme_type = m_base->m_scheme_type;
}

void Parser::begin_authority() {
    m_out += "//";
    m_url.m_has_host = true;
    m_url.m_username_end = m_url.m_host_start = m_url.m_host_end = here();
}

void Parser::set_null_host() {
    m_url.m_has_host = false;
    m_url.m_username_end = m_url.m_host_start = m_url.m_host_end = m_url.m_scheme_end + 1;
}

// Sets url's username, password, host and port to base's, then marks the start of the path.
void Parser::copy_base_authority() {
    if (m_base->m_has_host) {
        // The schemes are equal, so base's offsets hold in url as they are.
        const std::uint32_t from = m_base->m_scheme_end + 1;
        m_out.append(m_base->m_href, from, m_base->m_host_end - from);
        m_url.m_has_host = true;
        m_url.m_username_end = m_base->m_username_end;
        m_url.m_host_start = m_base->m_host_start;
        m_url.m_host_end = m_base->m_host_end;
        if (m_base->m_port) {
            m_out += ':';
            m_out += std::to_string(*m_base->m_port);
            m_url.m_port = m_base->m_port;
        }
    } else {
        set_null_host();
    }
    m_url.m_path_start = here();
}

void Parser::copy_base_path() {
    m_out.append(m_base->path_view());
}

void Parser::copy_base_query() {
    if (m_base->m_query_start == Url::npos) {
        return;
    }
    m_url.m_query_start = here();
    const std::uint32_t end = m_base->m_fragment_start != Url::npos
                                  ? m_base->m_fragment_start
                                  : static_cast<std::uint32_t>(m_base->m_href.size());
    m_out.append(m_base->m_href, m_base->m_query_start, end - m_base->m_query_start);
}

void Parser::start_query() {
    m_url.m_query_start = here();
    m_out += '?';
}

void Parser::start_fragment() {
    m_url.m_fragment_start = here();
    m_out += '#';
}

// URL Standard #shorten-a-urls-path
// The path is the tail of m_out here: query and fragment come later.
void Parser::shorten_path() {
    // 1. Assert: url does not have an opaque path.
    // 2. Let path be url's path.
    const std::string_view path(m_out.data() + m_url.m_path_start, m_out.size() - m_url.m_path_start);
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive letter,
    //    then return.
    if (m_url.m_scheme_type == Url::SchemeType::file && path.size() == 3 &&
        is_normalized_windows_drive_letter(path.substr(1))) {
        return;
    }
    // 4. Remove path's last item, if any.
    const std::size_t last = path.rfind('/');
    if (last != std::string_view::npos) {
        m_out.resize(m_url.m_path_start + last);
    }
}

const char* Parser::write_host(std::string_view buffer, detail::HostKind kind) {
    m_url.m_host_start = here();
    if (const char* error = detail::parse_host(buffer, kind, m_out)) {
        return error;
    }
    m_url.m_host_end = here();
    return nullptr;
}

// Percent-encodes input from `from` up to the first byte of class `stop` (or the end) into the output,
// and returns the index of that byte: the states that encode code point by code point, run at once.
std::ptrdiff_t Parser::append_run(std::ptrdiff_t from, Stop stop, EncodeSet set) {
    const auto* data = reinterpret_cast<const unsigned char*>(m_input.data());
    const auto size = static_cast<std::ptrdiff_t>(m_input.size());
    std::ptrdiff_t run = from;
    std::ptrdiff_t i = from;
    for (; i < size; ++i) {
        const unsigned char c = data[i];
        if ((stop_table[c] & stop) != 0) {
            break;
        }
        if (detail::in_set(c, set)) {
            m_out.append(m_input.data() + run, static_cast<std::size_t>(i - run));
            detail::append_percent_encoded_byte(m_out, c);
            run = i + 1;
        }
    }
    m_out.append(m_input.data() + run, static_cast<std::size_t>(i - run));
    return i;
}

// The URL serialiser's one departure from plain concatenation
// (URL Standard #concept-url-serializer step 3): if url's host is null, url does not have
// an opaque path, url's path's size is greater than 1, and url's path[0] is the empty string, then
// append U+002F (/) followed by U+002E (.) to output.
void Parser::finish() {
    if (m_url.m_has_host || m_url.m_has_opaque_path) {
        return;
    }
    const std::string_view path = m_url.path_view();
    if (path.size() < 2 || path[0] != '/' || path[1] != '/') {
        return;
    }
    m_out.insert(m_url.m_path_start, "/.");
    m_url.m_path_start += 2;
    if (m_url.m_query_start != Url::npos) {
        m_url.m_query_start += 2;
    }
    if (m_url.m_fragment_start != Url::npos) {
        m_url.m_fragment_start += 2;
    }
}

Result<Url> Parser::parse(std::string_view raw, const Url* base) {
    if (raw.size() > max_input_length || (base != nullptr && base->m_href.size() > max_base_length)) {
        return Error{"URL too long"};
    }
    std::string storage;
    Parser parser(prepare_input(raw, storage), base);
    parser.m_out.reserve(parser.m_input.size() + 8 + (base != nullptr ? base->m_href.size() : 0));
    if (const char* error = parser.run()) {
        return Error{error};
    }
    parser.finish();
    if (parser.m_out.size() >= Url::npos) {
        return Error{"URL too long"};
    }
    return std::move(parser.m_url);
}

// URL Standard #concept-basic-url-parser
// Steps 1-3 (input clean-up) are in prepare_input(). Steps 4-9 set up the state machine below; buffer
// is the input range starting at `buffer_start` (scheme and path segments are written to the output
// directly), atSignSeen/passwordTokenSeen are replaced by scanning the authority once.
const char* Parser::run() {
    // 4. Let state be state override if given, or scheme start state otherwise.
    State state = State::scheme_start;
    // 6. Let atSignSeen, insideBrackets, and passwordTokenSeen be false.
    bool inside_brackets = false;
    // 7. Let pointer be a pointer for input.
    std::ptrdiff_t pointer = 0;
    std::ptrdiff_t buffer_start = 0;
    // The current path segment starts at this '/' in m_out; npos when no segment is open.
    std::size_t segment_start = std::string::npos;
    const auto size = static_cast<std::ptrdiff_t>(m_input.size());

    // 8. Keep running the following state machine by switching on state. If after a run pointer points to
    //    the EOF code point, go to the next step. Otherwise, increase pointer by 1 and continue with the
    //    state machine.
    for (;; ++pointer) {
        int c = at(pointer);
        switch (state) {
        // URL Standard #scheme-start-state
        case State::scheme_start:
            // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme state.
            if (detail::is_ascii_alpha(c)) {
                m_out += detail::ascii_lower(static_cast<char>(c));
                state = State::scheme;
            }
            // 2. Otherwise, if state override is not given, set state to no scheme state and decrease
            //    pointer by 1.
            else {
                state = State::no_scheme;
                --pointer;
            }
            break;

        // URL Standard #scheme-state
        case State::scheme:
            // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c, lowercased,
            //    to buffer.
            // NOTE: The whole run of such code points is appended at once, up to the code point that
            // steps 2 and 3 then handle in the same round.
            if (is_scheme_code_point(c)) {
                std::ptrdiff_t end = pointer + 1;
                while (is_scheme_code_point(at(end))) {
                    ++end;
                }
                append_lowercase(m_out, input_range(pointer, end));
                pointer = end;
                c = at(pointer);
            }
            // 2. Otherwise, if c is U+003A (:), then:
            if (c == ':') {
                // (1.-4. apply to a state override.)
                // 5. Set url's scheme to buffer.
                m_url.m_scheme_end = here();
                m_out += ':';
                set_scheme_type();
                // 7. Set buffer to the empty string.
                // 8. If url's scheme is "file", then set state to file state.
                if (m_url.m_scheme_type == Url::SchemeType::file) {
                    state = State::file;
                }
                // 9. Otherwise, if url is special, base is non-null, and base's scheme is url's scheme:
                //    set state to special relative or authority state.
                else if (special() && m_base != nullptr && m_base->m_scheme_type == m_url.m_scheme_type) {
                    state = State::special_relative_or_authority;
                }
                // 10. Otherwise, if url is special, set state to special authority slashes state.
                else if (special()) {
                    state = State::special_authority_slashes;
                }
                // 11. Otherwise, if remaining starts with an U+002F (/), set state to path or authority
                //     state and increase pointer by 1.
                else if (at(pointer + 1) == '/') {
                    state = State::path_or_authority;
                    ++pointer;
                }
                // 12. Otherwise, set url's path to the empty string and set state to opaque path state.
                else {
                    set_null_host();
                    m_url.m_has_opaque_path = true;
                    m_url.m_path_start = here();
                    state = State::opaque_path;
                }
            }
            // 3. Otherwise, if state override is not given, set buffer to the empty string, state to no
            //    scheme state, and start over (from the first code point in input).
            else {
                m_out.clear();
                state = State::no_scheme;
                pointer = -1;
            }
            break;

        // URL Standard #no-scheme-state
        case State::no_scheme:
            // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
            //    missing-scheme-non-relative-URL validation error, return failure.
            if (m_base == nullptr || (m_base->m_has_opaque_path && c != '#')) {
                return "relative URL without a base";
            }
            // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to base's
            //    scheme, url's path to base's path, url's query to base's query, url's fragment to the
            //    empty string, and set state to fragment state.
            if (m_base->m_has_opaque_path) {
                const std::uint32_t end = m_base->m_fragment_start != Url::npos
                                              ? m_base->m_fragment_start
                                              : static_cast<std::uint32_t>(m_base->m_href.size());
                m_out.append(m_base->m_href, 0, end);
                m_url.m_scheme_end = m_base->m_scheme_end;
                m_url.m_scheme_type = m_base->m_scheme_type;
                set_null_host();
                m_url.m_has_opaque_path = true;
                m_url.m_path_start = m_base->m_path_start;
                m_url.m_query_start = m_base->m_query_start;
                start_fragment();
                state = State::fragment;
            }
            // 3. Otherwise, if base's scheme is not "file", set state to relative state and decrease
            //    pointer by 1.
            else if (!base_is_file()) {
                state = State::relative;
                --pointer;
            }
            // 4. Otherwise, set state to file state and decrease pointer by 1.
            else {
                state = State::file;
                --pointer;
            }
            break;

        // URL Standard #special-relative-or-authority-state
        case State::special_relative_or_authority:
            // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
            //    authority ignore slashes state and increase pointer by 1.
            if (c == '/' && at(pointer + 1) == '/') {
                state = State::special_authority_ignore_slashes;
                ++pointer;
            }
            // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
            //    relative state and decrease pointer by 1.
            else {
                state = State::relative;
                --pointer;
            }
            break;

        // URL Standard #path-or-authority-state
        case State::path_or_authority:
            // 1. If c is U+002F (/), then set state to authority state.
            if (c == '/') {
                state = State::authority;
            }
            // 2. Otherwise, set state to path state, and decrease pointer by 1.
            else {
                set_null_host();
                m_url.m_path_start = here();
                state = State::path;
                --pointer;
            }
            break;

        // URL Standard #relative-state
        case State::relative:
            // 1. Assert: base's scheme is not "file".
            // 2. Set url's scheme to base's scheme.
            if (m_out.empty()) {
                copy_base_scheme();
            }
            // 3. If c is U+002F (/), then set state to relative slash state.
            // 4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus validation error,
            //    set state to relative slash state.
            if (c == '/' || (special() && c == '\\')) {
                state = State::relative_slash;
            }
            // 5. Otherwise:
            else {
                // 1. Set url's username to base's username, url's password to base's password, url's host
                //    to base's host, url's port to base's port, url's path to a clone of base's path, and
                //    url's query to base's query.
                copy_base_authority();
                copy_base_path();
                // 2. If c is U+003F (?), then set url's query to the empty string, and state to query state.
                if (c == '?') {
                    start_query();
                    state = State::query;
                }
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state to
                //    fragment state.
                else if (c == '#') {
                    copy_base_query();
                    start_fragment();
                    state = State::fragment;
                }
                // 4. Otherwise, if c is not the EOF code point: set url's query to null, shorten url's path,
                //    set state to path state and decrease pointer by 1.
                else if (c != eof) {
                    shorten_path();
                    state = State::path;
                    --pointer;
                } else {
                    copy_base_query();
                }
            }
            break;

        // URL Standard #relative-slash-state
        case State::relative_slash:
            // 1. If url is special and c is U+002F (/) or U+005C (\), then set state to special authority
            //    ignore slashes state.
            if (special() && (c == '/' || c == '\\')) {
                state = State::special_authority_ignore_slashes;
            }
            // 2. Otherwise, if c is U+002F (/), then set state to authority state.
            else if (c == '/') {
                state = State::authority;
            }
            // 3. Otherwise, set url's username to base's username, url's password to base's password,
            //    url's host to base's host, url's port to base's port, state to path state, and then,
            //    decrease pointer by 1.
            else {
                copy_base_authority();
                state = State::path;
                --pointer;
            }
            break;

        // URL Standard #special-authority-slashes-state
        case State::special_authority_slashes:
            // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
            //    authority ignore slashes state and increase pointer by 1.
            // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
            //    special authority ignore slashes state and decrease pointer by 1.
            state = State::special_authority_ignore_slashes;
            if (c == '/' && at(pointer + 1) == '/') {
                ++pointer;
            } else {
                --pointer;
            }
            break;

        // URL Standard #special-authority-ignore-slashes-state
        case State::special_authority_ignore_slashes:
            // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state and decrease
            //    pointer by 1.
            // 2. Otherwise, special-scheme-missing-following-solidus validation error.
            if (c != '/' && c != '\\') {
                state = State::authority;
                --pointer;
            }
            break;

        // URL Standard #authority-state
        case State::authority: {
            // NOTE: The standard collects the authority code point by code point, and on each U+0040 (@)
            // moves the buffer so far into username and password ("%40" before every later one). The
            // result is the same as taking everything up to the last "@" of the authority as the user
            // info, split at its first ":", each half percent-encoded with the userinfo set (which
            // encodes the other "@" and ":"); so the authority is scanned once here.
            begin_authority();
            std::ptrdiff_t end = pointer;
            std::ptrdiff_t last_at = -1;
            for (;; ++end) {
                const int d = at(end);
                // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
                //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then ...
                if (d == eof || d == '/' || d == '?' || d == '#' || (special() && d == '\\')) {
                    break;
                }
                // 1. If c is U+0040 (@), then: invalid-credentials validation error; if atSignSeen is true,
                //    prepend "%40" to buffer; set atSignSeen to true; for each codePoint in buffer: if
                //    codePoint is U+003A (:) and passwordTokenSeen is false, set passwordTokenSeen to true
                //    and continue; let encodedCodePoints be the result of running UTF-8 percent-encode
                //    codePoint using the userinfo percent-encode set; if passwordTokenSeen is true, append
                //    encodedCodePoints to url's password, otherwise to url's username. Set buffer to the
                //    empty string.
                if (d == '@') {
                    last_at = end;
                }
            }
            if (last_at >= 0) {
                const std::string_view userinfo = input_range(pointer, last_at);
                const std::size_t colon = userinfo.find(':');
                detail::percent_encode_append(m_out, userinfo.substr(0, colon), EncodeSet::userinfo);
                m_url.m_username_end = here();
                if (colon != std::string_view::npos) {
                    const std::string_view password = userinfo.substr(colon + 1);
                    if (!password.empty()) {
                        m_out += ':';
                        detail::percent_encode_append(m_out, password, EncodeSet::userinfo);
                    }
                }
                // The serialiser writes "@" only when the URL includes credentials.
                if (here() != m_url.m_username_end || m_url.m_username_end != m_url.m_host_start) {
                    m_out += '@';
                }
                // 2.1. If atSignSeen is true and buffer is the empty string, host-missing validation error,
                //      return failure.
                if (last_at + 1 == end) {
                    return "empty host";
                }
                pointer = last_at + 1;
            }
            m_url.m_host_start = here();
            // 2.2. Decrease pointer by buffer's code point length + 1, set buffer to the empty string, and
            //      set state to host state.
            buffer_start = pointer;
            state = State::host;
            --pointer;
            break;
        }

        // URL Standard #host-state
        case State::host: {
            // 4. Otherwise: if c is U+005B ([), set insideBrackets to true; if c is U+005D (]), set
            //    insideBrackets to false; append c to buffer.
            // NOTE: The buffer is the input range from buffer_start, so step 4 only looks ahead for the
            // code point that ends it, which steps 2 and 3 then handle in the same round.
            std::ptrdiff_t end = pointer;
            for (;; ++end) {
                const int d = at(end);
                if (d == '[') {
                    inside_brackets = true;
                } else if (d == ']') {
                    inside_brackets = false;
                } else if (d == eof || d == '/' || d == '?' || d == '#' || (d == ':' && !inside_brackets) ||
                           (special() && d == '\\')) {
                    break;
                }
            }
            pointer = end;
            c = at(pointer);
            const auto kind = special() ? detail::HostKind::domain : detail::HostKind::opaque;
            // 1. If state override is given and url's scheme is "file", ... (not reachable)
            // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
            if (c == ':') {
                // 1. If buffer is the empty string, host-missing validation error, return failure.
                if (pointer == buffer_start) {
                    return "empty host";
                }
                // 3. Let host be the result of host parsing buffer with url is not special.
                // 4. If host is failure, then return failure.
                // 5. Set url's host to host, buffer to the empty string, and state to port state.
                if (const char* error = write_host(input_range(buffer_start, pointer), kind)) {
                    return error;
                }
                buffer_start = pointer + 1;
                state = State::port;
            }
            // 3. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/), U+003F (?),
            //    or U+0023 (#); url is special and c is U+005C (\); then decrease pointer by 1, and then:
            else {
                // 1. If url is special and buffer is the empty string, host-missing validation error,
                //    return failure.
                if (special() && pointer == buffer_start) {
                    return "empty host";
                }
                // 3. Let host be the result of host parsing buffer with url is not special.
                // 4. If host is failure, then return failure.
                // 5. Set url's host to host, buffer to the empty string, and state to path start state.
                if (const char* error = write_host(input_range(buffer_start, pointer), kind)) {
                    return error;
                }
                m_url.m_path_start = here();
                state = State::path_start;
                --pointer;
            }
            break;
        }

        // URL Standard #port-state
        case State::port:
            // 1. If c is an ASCII digit, append c to buffer.
            if (detail::is_ascii_digit(c)) {
                break;
            }
            // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/), U+003F (?),
            //    or U+0023 (#); url is special and c is U+005C (\); or state override is given; then:
            if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                // 1. If buffer is not the empty string:
                if (pointer != buffer_start) {
                    // 1. Let port be the mathematical integer value that is represented by buffer in
                    //    radix-10 using ASCII digits for digits with values 0 through 9.
                    std::uint32_t port = 0;
                    for (std::ptrdiff_t i = buffer_start; i < pointer; ++i) {
                        port = port * 10 + static_cast<std::uint32_t>(at(i) - '0');
                        // 2. If port is not a 16-bit unsigned integer, port-out-of-range validation error,
                        //    return failure.
                        if (port > 0xFFFF) {
                            return "invalid port number";
                        }
                    }
                    // 3. Set url's port to null, if port is url's scheme's default port; otherwise to port.
                    const std::string_view scheme(m_out.data(), m_url.m_scheme_end);
                    if (default_port(scheme) != port) {
                        m_url.m_port = static_cast<std::uint16_t>(port);
                        m_out += ':';
                        m_out += std::to_string(port);
                    }
                    // 4. Set buffer to the empty string.
                }
                // 3. Set state to path start state and decrease pointer by 1.
                m_url.m_path_start = here();
                state = State::path_start;
                --pointer;
            }
            // 3. Otherwise, port-invalid validation error, return failure.
            else {
                return "invalid port number";
            }
            break;

        // URL Standard #file-state
        case State::file:
            // 1. Set url's scheme to "file".
            if (m_out.empty()) {
                m_out += "file:";
                m_url.m_scheme_end = 4;
                m_url.m_scheme_type = Url::SchemeType::file;
            }
            // 2. Set url's host to the empty string. (Done in each branch below: the second one takes
            //    base's host instead.)
            // 3. If c is U+002F (/) or U+005C (\), then: (validation error for \) set state to file slash
            //    state.
            if (c == '/' || c == '\\') {
                begin_authority();
                state = State::file_slash;
            }
            // 4. Otherwise, if base is non-null and base's scheme is "file":
            else if (base_is_file()) {
                // 1. Set url's host to base's host, url's path to a clone of base's path, and url's query to
                //    base's query.
                copy_base_authority();
                copy_base_path();
                // 2. If c is U+003F (?), then set url's query to the empty string and state to query state.
                if (c == '?') {
                    start_query();
                    state = State::query;
                }
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state to
                //    fragment state.
                else if (c == '#') {
                    copy_base_query();
                    start_fragment();
                    state = State::fragment;
                }
                // 4. Otherwise, if c is not the EOF code point:
                else if (c != eof) {
                    // 1. Set url's query to null.
                    // 2. If the code point substring from pointer to the end of input does not start with a
                    //    Windows drive letter, then shorten url's path.
                    if (!starts_with_windows_drive_letter(rest(pointer))) {
                        shorten_path();
                    }
                    // 3. Otherwise: file-invalid-Windows-drive-letter validation error; set url's path to
                    //    « ».
                    else {
                        m_out.resize(m_url.m_path_start);
                    }
                    // 4. Set state to path state and decrease pointer by 1.
                    state = State::path;
                    --pointer;
                } else {
                    copy_base_query();
                }
            }
            // 5. Otherwise, set state to path state, and decrease pointer by 1.
            else {
                begin_authority();
                m_url.m_path_start = here();
                state = State::path;
                --pointer;
            }
            break;

        // URL Standard #file-slash-state
        case State::file_slash:
            // 1. If c is U+002F (/) or U+005C (\), then: (validation error for \) set state to file host
            //    state.
            if (c == '/' || c == '\\') {
                buffer_start = pointer + 1;
                state = State::file_host;
            }
            // 2. Otherwise:
            else {
                // 1. If base is non-null and base's scheme is "file", then:
                if (base_is_file()) {
                    // 1. Set url's host to base's host.
                    m_out.resize(m_url.m_scheme_end + 1);
                    copy_base_authority();
                    // 2. If the code point substring from pointer to the end of input does not start with a
                    //    Windows drive letter and base's path[0] is a normalized Windows drive letter, then
                    //    append base's path[0] to url's path.
                    const std::string_view base_path = m_base->path_view();
                    const std::string_view first = base_path.substr(0, base_path.find('/', 1));
                    if (!starts_with_windows_drive_letter(rest(pointer)) && first.size() == 3 &&
                        is_normalized_windows_drive_letter(first.substr(1))) {
                        m_out.append(first);
                    }
                } else {
                    m_url.m_path_start = here();
                }
                // 2. Set state to path state, and decrease pointer by 1.
                state = State::path;
                --pointer;
            }
            break;

        // URL Standard #file-host-state
        case State::file_host:
            // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#), then decrease
            //    pointer by 1 and then:
            if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                const std::string_view buffer = input_range(buffer_start, pointer);
                // 1. If state override is not given and buffer is a Windows drive letter,
                //    file-invalid-Windows-drive-letter-host validation error, set state to path state.
                //    (This is a (platform-independent) Windows drive letter quirk. buffer is not reset here
                //    and instead used in the path state.)
                if (is_windows_drive_letter(buffer)) {
                    // The path state reads the drive letter again from the input, which appends the same
                    // code points to its buffer.
                    m_url.m_path_start = here();
                    state = State::path;
                    pointer = buffer_start - 1;
                }
                // 2. Otherwise, if buffer is the empty string, then: set url's host to the empty string;
                //    set state to path start state.
                else if (buffer.empty()) {
                    m_url.m_path_start = here();
                    state = State::path_start;
                    --pointer;
                }
                // 3. Otherwise, run these steps:
                else {
                    // 1. Let host be the result of host parsing buffer with url is not special.
                    // 2. If host is failure, then return failure.
                    if (const char* error = write_host(buffer, detail::HostKind::domain)) {
                        return error;
                    }
                    // 3. If host is "localhost", then set host to the empty string.
                    if (std::string_view(m_out).substr(m_url.m_host_start) == "localhost") {
                        m_out.resize(m_url.m_host_start);
                        m_url.m_host_end = m_url.m_host_start;
                    }
                    // 4. Set url's host to host.
                    // 6. Set buffer to the empty string and state to path start state.
                    m_url.m_path_start = here();
                    state = State::path_start;
                    --pointer;
                }
            }
            // 2. Otherwise, append c to buffer.
            break;

        // URL Standard #path-start-state
        case State::path_start:
            // 1. If url is special, then: (validation error for \) set state to path state; if c is neither
            //    U+002F (/) nor U+005C (\), then decrease pointer by 1.
            if (special()) {
                state = State::path;
                if (c != '/' && c != '\\') {
                    --pointer;
                }
            }
            // 2. Otherwise, if state override is not given and c is U+003F (?), set url's query to the
            //    empty string and state to query state.
            else if (c == '?') {
                start_query();
                state = State::query;
            }
            // 3. Otherwise, if state override is not given and c is U+0023 (#), set url's fragment to the
            //    empty string and state to fragment state.
            else if (c == '#') {
                start_fragment();
                state = State::fragment;
            }
            // 4. Otherwise, if c is not the EOF code point: set state to path state; if c is not U+002F (/),
            //    then decrease pointer by 1.
            else if (c != eof) {
                state = State::path;
                if (c != '/') {
                    --pointer;
                }
            }
            break;

        // URL Standard #path-state
        // Each path item is written as "/" followed by the buffer; the buffer is the output after that "/".
        case State::path:
            if (segment_start == std::string::npos) {
                segment_start = m_out.size();
                m_out += '/';
            }
            // 2. Otherwise, run these steps: (validation errors) UTF-8 percent-encode c using the path
            //    percent-encode set and append the result to buffer.
            // NOTE: The run of code points that step 2 takes one by one is encoded at once, up to the code
            // point for step 1, which is then handled in the same round.
            if (c != eof && (stop_table[static_cast<unsigned char>(c)] & path_stop()) == 0) {
                pointer = append_run(pointer, path_stop(), EncodeSet::path);
                c = at(pointer);
            }
            // 1. If one of the following is true: c is the EOF code point or U+002F (/); url is special and
            //    c is U+005C (\); state override is not given and c is U+003F (?) or U+0023 (#); then:
            {
                const std::string_view buffer(m_out.data() + segment_start + 1,
                                              m_out.size() - segment_start - 1);
                const bool slash = c == '/' || (special() && c == '\\');
                // 2. If buffer is a double-dot URL path segment, then: shorten url's path; if neither c is
                //    U+002F (/), nor url is special and c is U+005C (\), append the empty string to url's
                //    path.
                if (is_double_dot_segment(buffer)) {
                    m_out.resize(segment_start);
                    shorten_path();
                    if (!slash) {
                        m_out += '/';
                    }
                }
                // 3. Otherwise, if buffer is a single-dot URL path segment and if neither c is U+002F (/),
                //    nor url is special and c is U+005C (\), append the empty string to url's path.
                // 4. Otherwise, if buffer is not a single-dot URL path segment, then: if url's scheme is
                //    "file", url's path is empty, and buffer is a Windows drive letter, then replace the
                //    second code point in buffer with U+003A (:); append buffer to url's path.
                else if (is_single_dot_segment(buffer)) {
                    m_out.resize(segment_start);
                    if (!slash) {
                        m_out += '/';
                    }
                } else if (m_url.m_scheme_type == Url::SchemeType::file &&
                           segment_start == m_url.m_path_start && is_windows_drive_letter(buffer)) {
                    m_out[segment_start + 2] = ':';
                }
                // 5. Set buffer to the empty string.
                segment_start = std::string::npos;
                // 6. If c is U+003F (?), then set url's query to the empty string and state to query state.
                if (c == '?') {
                    start_query();
                    state = State::query;
                }
                // 7. If c is U+0023 (#), then set url's fragment to the empty string and state to fragment
                //    state.
                if (c == '#') {
                    start_fragment();
                    state = State::fragment;
                }
            }
            break;

        // URL Standard #cannot-be-a-base-url-path-state
        case State::opaque_path:
            // 1. If c is U+003F (?), then set url's query to the empty string and state to query state.
            if (c == '?') {
                start_query();
                state = State::query;
            }
            // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and state to
            //    fragment state.
            else if (c == '#') {
                start_fragment();
                state = State::fragment;
            }
            // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?) or U+0023 (#), then
            //    append "%20" to url's path; otherwise, append U+0020 SPACE to url's path.
            else if (c == ' ') {
                const int next = at(pointer + 1);
                m_out += next == '?' || next == '#' ? "%20" : " ";
            }
            // 4. Otherwise, if c is not the EOF code point: (validation errors) UTF-8 percent-encode c using
            //    the C0 control percent-encode set and append the result to url's path.
            else if (c != eof) {
                pointer = append_run(pointer, stop_opaque_path, EncodeSet::c0_control) - 1;
            }
            break;

        // URL Standard #query-state
        case State::query:
            // 1. If encoding is not UTF-8 and ... (the encoding is always UTF-8 here)
            // 2. If one of the following is true: state override is not given and c is U+0023 (#); c is the
            //    EOF code point; then: let queryPercentEncodeSet be the special-query percent-encode set if
            //    url is special, or the query percent-encode set otherwise; percent-encode buffer and append
            //    it to url's query; set buffer to the empty string; if c is U+0023 (#), then set url's
            //    fragment to the empty string and state to fragment state.
            // 3. Otherwise, if c is not the EOF code point: (validation errors) append c to buffer.
            // NOTE: Encoding each run at once gives the same query as collecting the buffer first.
            if (c != eof && c != '#') {
                pointer =
                    append_run(pointer, stop_query, special() ? EncodeSet::special_query : EncodeSet::query);
                c = at(pointer);
            }
            if (c == '#') {
                start_fragment();
                state = State::fragment;
            }
            break;

        // URL Standard #fragment-state
        case State::fragment:
            // 1. If c is not the EOF code point, then: (validation errors) UTF-8 percent-encode c using the
            //    fragment percent-encode set and append the result to url's fragment.
            if (c != eof) {
                detail::percent_encode_append(m_out, rest(pointer), EncodeSet::fragment);
                pointer = size - 1;
            }
            break;
        }
        if (pointer >= size) {
            break;
        }
    }
    // 9. Return url.
    return nullptr;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
    return Parser::parse(input, base);
}

} // namespace korvid::url
