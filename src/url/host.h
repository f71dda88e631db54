// The host parser and serialisers, shared by the URL parser and domain_to_ascii().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvid::url::detail {

// Special schemes parse their host as a domain or IP address; every other scheme as an opaque host.
enum class HostKind : std::uint8_t { domain, opaque };

// URL Standard #concept-host-parser
// Appends the serialised host to `out`. Returns nullptr on success, otherwise a short message that says
// why the host is invalid (and `out` holds an unspecified tail).
[[nodiscard]] const char* parse_host(std::string_view input, HostKind kind, std::string& out);

// URL Standard #concept-domain-to-ascii with beStrict false; `domain` is valid UTF-8.
// Appends the result to `out`; nullptr on success, otherwise why it failed.
[[nodiscard]] const char* domain_to_ascii_append(std::string_view domain, std::string& out);

// URL Standard #concept-ipv4-parser (exposed for tests of the number forms)
[[nodiscard]] std::optional<std::uint32_t> parse_ipv4(std::string_view input);

} // namespace korvid::url::detail
