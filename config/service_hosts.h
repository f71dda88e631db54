// The two service hosts, fixed when the program is built (the KORVID_PRODUCTION_HOST and
// KORVID_DEVELOPMENT_HOST cache variables): bare lower-case ASCII host names, validated at configure
// time, so the policy can compare them byte for byte with parsed hosts.
#pragma once

#include <string_view>

namespace korvid::config {

[[nodiscard]] std::string_view production_service_host() noexcept;
[[nodiscard]] std::string_view development_service_host() noexcept;

} // namespace korvid::config
