// The catalogue of permissions a capability could draw on: one family per part of the shell and one for
// the URL opener. No capability refers to any of them, so the catalogue grants nothing and no decision
// consults it; it is carried so the record is complete.
#pragma once

#include "config/security.h"

#include <optional>
#include <string>
#include <vector>

namespace korvid::config {

// A permission allows ("allow-...") or refuses ("deny-...") operations, or carries a scope.
struct Permission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<Scope> scope;
    friend bool operator==(const Permission&, const Permission&) = default;
};

struct PermissionSet {
    std::string identifier;               // "default"
    std::vector<std::string> permissions; // as referred to in the family's own files
    friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct PermissionFamily {
    std::string key; // "core:window", "opener", ...
    std::vector<Permission> permissions;
    PermissionSet default_set;
    friend bool operator==(const PermissionFamily&, const PermissionFamily&) = default;
};

// The families in catalogue order: "core", the shell's "core:..." families, "opener".
[[nodiscard]] std::vector<PermissionFamily> permission_catalogue();

} // namespace korvid::config
