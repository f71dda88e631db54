// The bridge's wire format between page and shell (see page_scripts.h). Requests come from page
// scripts, so they are untrusted text: anything that is not a JSON object with a numeric "id" and a
// string "cmd" is rejected without a reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvid::shell {

struct BridgeRequest {
    double id = 0;
    std::string cmd;
};

[[nodiscard]] std::optional<BridgeRequest> parse_bridge_request(std::string_view json);

// {"id":<id>,"error":"<text>"} with the text escaped for JSON.
[[nodiscard]] std::string bridge_error_reply(double id, std::string_view text);

} // namespace korvid::shell
