// A URL parsed as browsers parse it (the WHATWG URL Standard's basic URL parser, no state override).
// The navigation policy trusts scheme() and host() of these values, so they must be exactly what a
// browser engine would compute for the same input.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvid::url {

class Url {
public:
    // Parses `input` (UTF-8; invalid sequences are decoded as U+FFFD) against an optional base.
    // A failure carries a short description of what made the input invalid.
    [[nodiscard]] static Result<Url> parse(std::string_view input, const Url* base = nullptr);

    // The scheme without its ":" (always lower-case ASCII).
    [[nodiscard]] std::string_view scheme() const noexcept;
    // The serialised host (no port, no user info); absent when the URL has no host.
    [[nodiscard]] std::optional<std::string_view> host() const noexcept;
    // The port, absent when none is given or it is the scheme's default.
    [[nodiscard]] std::optional<std::uint16_t> port() const noexcept;
    // The whole URL serialised (with fragment).
    [[nodiscard]] const std::string& href() const noexcept;

    // The URL API's getters, as a page's script would read them.
    [[nodiscard]] std::string protocol() const; // scheme + ":"
    [[nodiscard]] std::string username() const;
    [[nodiscard]] std::string password() const;
    [[nodiscard]] std::string host_and_port() const; // the API's "host"
    [[nodiscard]] std::string hostname() const;
    [[nodiscard]] std::string port_string() const; // the API's "port"
    [[nodiscard]] std::string pathname() const;
    [[nodiscard]] std::string search() const;
    [[nodiscard]] std::string hash() const;
    [[nodiscard]] std::string origin() const;

    friend bool operator==(const Url& a, const Url& b) noexcept { return a.href() == b.href(); }

private:
    // The schemes the parser treats specially; every other scheme is `other`.
    enum class SchemeType : std::uint8_t { http, https, ws, wss, ftp, file, other };

    Url() = default;
    [[nodiscard]] bool is_special() const noexcept { return m_scheme_type != SchemeType::other; }
    [[nodiscard]] std::string_view slice(std::uint32_t begin, std::uint32_t end) const noexcept {
        return std::string_view(m_href).substr(begin, end - begin);
    }
    [[nodiscard]] std::uint32_t path_end() const noexcept;
    [[nodiscard]] std::string_view path_view() const noexcept;

    static constexpr std::uint32_t npos = 0xFFFFFFFFu;

    // One string holds the whole serialisation; the components are ranges of it:
    //   scheme:[//[username[:password]@]host[:port]][/.]path[?query][#fragment]
    // Without a host, m_username_end, m_host_start and m_host_end all equal m_scheme_end + 1.
    std::string m_href;
    std::uint32_t m_scheme_end = 0;        // index of ':'
    std::uint32_t m_username_end = 0;      // username is [m_scheme_end + 3, m_username_end)
    std::uint32_t m_host_start = 0;        // password, if any, ends at m_host_start - 1 ('@')
    std::uint32_t m_host_end = 0;          // ":port" (if any) lies between m_host_end and m_path_start
    std::uint32_t m_path_start = 0;        // after the "/." that keeps a host-less "//" path unambiguous
    std::uint32_t m_query_start = npos;    // index of '?', npos when the query is null
    std::uint32_t m_fragment_start = npos; // index of '#', npos when the fragment is null
    std::optional<std::uint16_t> m_port;
    SchemeType m_scheme_type = SchemeType::other;
    bool m_has_host = false;
    bool m_has_opaque_path = false;
    friend class Parser;
};

// Domain to ASCII (UTS #46 with the URL Standard's flags, beStrict false). Exposed for the IDNA
// conformance data. Absent on failure.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

} // namespace korvid::url
