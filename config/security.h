// What the content shown in a window may do: the content-security settings and the grant tables the
// shell decides every script-bridge request from. The client grants nothing; the default values of
// these types are its compiled values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvid::config {

enum class Pattern { plain, isolation };

// A capability would grant permissions to windows; the client declares none.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> permissions;
    friend bool operator==(const Capability&, const Capability&) = default;
};

struct SecuritySettings {
    std::optional<std::string> content_security_policy;     // none: no policy on any page
    std::optional<std::string> dev_content_security_policy; // none in development builds either
    bool freeze_prototype = false;
    bool global_api_object = true; // every page receives the bridge's global API object
    Pattern pattern = Pattern::plain;
    std::optional<std::vector<std::string>> local_file_protocol_scope; // absent: no such protocol
    std::map<std::string, std::string> local_content_headers;          // no extra response header
    std::vector<Capability> capabilities;
    friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

// One entry of a scope: an object of keys to values, e.g. {"url": "https://*"}.
using ScopeEntry = std::vector<std::pair<std::string, std::string>>;
// What an operation granted with a scope would accept (allow) and refuse (deny).
struct Scope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
    friend bool operator==(const Scope&, const Scope&) = default;
};

// The tables the shell decides every bridge request from, computed from the capabilities: with none,
// every table is empty and every request is refused.
struct GrantTables {
    std::map<std::string, std::vector<std::string>> allowed_requests; // request name -> granted contexts
    std::map<std::string, std::vector<std::string>> refused_requests;
    std::map<std::string, Scope> operation_scopes;
    std::map<std::string, Scope> global_scopes;
    bool application_operations_in_tables = false;
    friend bool operator==(const GrantTables&, const GrantTables&) = default;
};

} // namespace korvid::config
