// Deciding a script-bridge request. The client grants nothing: every request a page sends is refused,
// family operations ("plugin:" names) by the access-control check, everything else because the program
// registers no operation of its own.
#pragma once

#include "base/result.h"
#include "config/config.h"

#include <string_view>

namespace korvid::shell {

inline constexpr std::string_view bridge_plugin_prefix = "plugin:";
// "{}" in these texts stands for the full request name.
inline constexpr std::string_view bridge_not_allowed_text = "Command {} not allowed by ACL";
inline constexpr std::string_view bridge_not_found_text = "Command {} not found";

// The refusal for a request named `name` under the grant tables `grants`. With the compiled (empty)
// tables every request is refused; a request the tables allowed would still find no operation to run,
// since neither the program nor the opener handles any bridge operation itself.
[[nodiscard]] Error decide_bridge_request(const config::GrantTables& grants, std::string_view name);

} // namespace korvid::shell
