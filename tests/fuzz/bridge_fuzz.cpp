// libFuzzer target for the bridge's request reader: the text a page posts to the bridge, read as it
// arrives. Checks, beyond the sanitizers:
// - a request's command is valid UTF-8 (what the refusal reply quotes back to the page);
// - a request written back as JSON ({"id":..,"cmd":..}) reads again as the same request;
// - the refusal reply for it is itself read back with the same id (its "error" member skipped).
#include "base/json_string.h"
#include "base/utf8.h"
#include "shell/bridge_message.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using korvid::shell::BridgeRequest;
using korvid::shell::parse_bridge_request;

[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "bridge_fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        std::uint32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string written(const BridgeRequest& request) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", request.id);
    std::string json = "{\"id\":";
    json += number;
    json += ",\"cmd\":";
    korvid::append_json_string(json, request.cmd);
    json += '}';
    return json;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto request = parse_bridge_request(text);
    if (!request) {
        return 0;
    }
    if (!valid_utf8(request->cmd)) {
        fail("a command that is not UTF-8", request->cmd);
    }
    const auto again = parse_bridge_request(written(*request));
    if (!again || again->cmd != request->cmd || again->id != request->id) {
        fail("a request written back reads differently", written(*request));
    }
    // The reply carries "error" where a request has "cmd": with a "cmd" added it reads as a request.
    std::string reply = korvid::shell::bridge_error_reply(request->id, request->cmd);
    reply.insert(reply.size() - 1, ",\"cmd\":\"\"");
    const auto answered = parse_bridge_request(reply);
    if (!answered || answered->id != request->id) {
        fail("the reply does not read back", reply);
    }
    return 0;
}
