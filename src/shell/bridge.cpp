#include "shell/bridge.h"

#include <string>

namespace korvid::shell {
namespace {

std::string substitute(std::string_view pattern, std::string_view name) {
    auto at = pattern.find("{}");
    std::string out(pattern.substr(0, at));
    out += name;
    out += pattern.substr(at + 2);
    return out;
}

} // namespace

Error decide_bridge_request(const config::GrantTables& grants, std::string_view name) {
    if (name.starts_with(bridge_plugin_prefix)) {
        // Family operations are looked up in the allowed-requests table for the page's context.
        if (grants.allowed_requests.find(std::string(name)) == grants.allowed_requests.end() ||
            grants.refused_requests.find(std::string(name)) != grants.refused_requests.end()) {
            return Error{substitute(bridge_not_allowed_text, name)};
        }
        return Error{substitute(bridge_not_found_text, name)};
    }
    // Application operations skip the tables (application_operations_in_tables is false) and go to the
    // program's handler, which knows none.
    if (grants.application_operations_in_tables &&
        grants.allowed_requests.find(std::string(name)) == grants.allowed_requests.end()) {
        return Error{substitute(bridge_not_allowed_text, name)};
    }
    return Error{substitute(bridge_not_found_text, name)};
}

} // namespace korvid::shell
