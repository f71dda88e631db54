// The service hosts as the build defines them.
#include "config/service_hosts.h"

#ifndef KORVID_PRODUCTION_HOST
#error "KORVID_PRODUCTION_HOST must be defined by the build"
#endif
#ifndef KORVID_DEVELOPMENT_HOST
#error "KORVID_DEVELOPMENT_HOST must be defined by the build"
#endif

namespace korvid::config {

std::string_view production_service_host() noexcept {
    return KORVID_PRODUCTION_HOST;
}
std::string_view development_service_host() noexcept {
    return KORVID_DEVELOPMENT_HOST;
}

} // namespace korvid::config
