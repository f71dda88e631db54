// One client per profile: what a second start on a profile asks the client already running on it, and
// how that one answers. Platform-free; the backend carries the lines between the two processes and
// raises the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvid::shell {

// What a start asks for: the service its window would show, and the token the desktop gave it for
// raising a window (empty without one).
struct InstanceRequest {
    std::string service;
    std::string activation_token;
    friend bool operator==(const InstanceRequest&, const InstanceRequest&) = default;
};

// The running client's answer. It raises its window either way and never switches it to another
// service: a start for the same service hands over to it, a start for another one is refused.
struct InstanceAnswer {
    bool handed_over = false;
    std::string running_service;
    friend bool operator==(const InstanceAnswer&, const InstanceAnswer&) = default;
};

// The longest line either side reads; anything longer is no request or answer.
inline constexpr std::size_t instance_line_limit = 4096;

// What the bytes read so far from the other side hold: its line (without the line feed) once it has
// come; more to read while they could still become one; nothing more to wait for once they cannot
// (instance_line_limit bytes without a line feed). Either side stops reading at the first line feed.
struct ReceivedLine {
    enum class State { incomplete, complete, too_long };
    State state = State::incomplete;
    std::string_view line{};
};
[[nodiscard]] ReceivedLine received_line(std::string_view received) noexcept;

[[nodiscard]] InstanceAnswer answer_instance_request(std::string_view running_service,
                                                     const InstanceRequest& request);

// Each message is one line ended by a line feed. Control characters cannot occur in a field: the line
// drops them. Parsing takes the line without its line feed and yields nothing for anything else.
[[nodiscard]] std::string instance_request_line(const InstanceRequest& request);
[[nodiscard]] std::optional<InstanceRequest> parse_instance_request(std::string_view line);
[[nodiscard]] std::string instance_answer_line(const InstanceAnswer& answer);
[[nodiscard]] std::optional<InstanceAnswer> parse_instance_answer(std::string_view line);

} // namespace korvid::shell
