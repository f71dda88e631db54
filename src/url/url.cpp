// Component getters over the one serialisation string, and the origin.
#include "url/url.h"

namespace korvid::url {

std::uint32_t Url::path_end() const noexcept {
    if (m_query_start != npos) {
        return m_query_start;
    }
    if (m_fragment_start != npos) {
        return m_fragment_start;
    }
    return static_cast<std::uint32_t>(m_href.size());
}

std::string_view Url::path_view() const noexcept {
    return slice(m_path_start, path_end());
}

std::string_view Url::scheme() const noexcept {
    return slice(0, m_scheme_end);
}

std::optional<std::string_view> Url::host() const noexcept {
    if (!m_has_host) {
        return std::nullopt;
    }
    return slice(m_host_start, m_host_end);
}

std::optional<std::uint16_t> Url::port() const noexcept {
    return m_port;
}

const std::string& Url::href() const noexcept {
    return m_href;
}

// URL Standard #dom-url-protocol
std::string Url::protocol() const {
    return std::string(slice(0, m_scheme_end + 1));
}

// URL Standard #dom-url-username
std::string Url::username() const {
    if (!m_has_host) {
        return {};
    }
    return std::string(slice(m_scheme_end + 3, m_username_end));
}

// URL Standard #dom-url-password
std::string Url::password() const {
    if (!m_has_host || m_username_end == m_host_start || m_href[m_username_end] != ':') {
        return {};
    }
    return std::string(slice(m_username_end + 1, m_host_start - 1));
}

// URL Standard #dom-url-host
// 1. Let url be this's URL. 2. If url's host is null, then return the empty string. 3. If url's port is
// null, return url's host, serialized. 4. Return url's host, serialized, followed by U+003A (:) and url's
// port, serialized.
std::string Url::host_and_port() const {
    if (!m_has_host) {
        return {};
    }
    // Between the host and the path there is nothing but ":port", when the port is non-null.
    return std::string(slice(m_host_start, m_path_start));
}

// URL Standard #dom-url-hostname
std::string Url::hostname() const {
    return std::string(host().value_or(std::string_view()));
}

// URL Standard #dom-url-port
std::string Url::port_string() const {
    return m_port ? std::to_string(*m_port) : std::string();
}

// URL Standard #dom-url-pathname
// Returns the result of URL path serializing this's URL: the opaque path itself, or "/" followed by each
// segment. The "/." that the serialiser puts before a host-less "//" path is not part of it.
std::string Url::pathname() const {
    return std::string(path_view());
}

// URL Standard #dom-url-search
// 1. If this's URL's query is either null or the empty string, return the empty string.
// 2. Return U+003F (?), followed by this's URL's query.
std::string Url::search() const {
    if (m_query_start == npos) {
        return {};
    }
    const std::uint32_t end =
        m_fragment_start != npos ? m_fragment_start : static_cast<std::uint32_t>(m_href.size());
    if (end - m_query_start <= 1) {
        return {};
    }
    return std::string(slice(m_query_start, end));
}

// URL Standard #dom-url-hash
// 1. If this's URL's fragment is either null or the empty string, return the empty string.
// 2. Return U+0023 (#), followed by this's URL's fragment.
std::string Url::hash() const {
    if (m_fragment_start == npos || m_href.size() - m_fragment_start <= 1) {
        return {};
    }
    return std::string(slice(m_fragment_start, static_cast<std::uint32_t>(m_href.size())));
}

// URL Standard #concept-url-origin, serialised
// (HTML Standard #ascii-serialisation-of-an-origin).
std::string Url::origin() const {
    switch (m_scheme_type) {
    // "ftp", "http", "https", "ws", "wss": return the tuple origin (url's scheme, url's host, url's port,
    // null). Serialised: scheme, "://", host, and ":" port when the port is non-null.
    case SchemeType::ftp:
    case SchemeType::http:
    case SchemeType::https:
    case SchemeType::ws:
    case SchemeType::wss: {
        std::string origin(scheme());
        origin += "://";
        origin += slice(m_host_start, m_path_start);
        return origin;
    }
    // "file": unfortunate as it is, this is left as an exercise to the reader. When in doubt, return a
    // new opaque origin. An opaque origin serialises as "null".
    case SchemeType::file:
        return "null";
    case SchemeType::other:
        break;
    }
    // "blob":
    if (scheme() == "blob") {
        // 1. If url's blob URL entry is non-null, then return url's blob URL entry's environment's origin.
        //    (There is no blob URL store here.)
        // 2. Let pathURL be the result of parsing the result of URL path serializing url.
        const auto path_url = parse(path_view());
        // 3. If pathURL is failure, then return a new opaque origin.
        // 4. If pathURL's scheme is "http", "https", or "file", then return pathURL's origin.
        if (path_url &&
            (path_url->m_scheme_type == SchemeType::http || path_url->m_scheme_type == SchemeType::https ||
             path_url->m_scheme_type == SchemeType::file)) {
            return path_url->origin();
        }
        // 5. Return a new opaque origin.
    }
    // Otherwise: return a new opaque origin.
    return "null";
}

} // namespace korvid::url
