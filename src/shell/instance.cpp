/*
 * Turns the two messages between a starting client and the running one into tab-separated lines
 * and back. The starter writes a request, the running side parses it, compares services and writes
 * an answer, which the starter parses in turn. Both parsers check length and characters first,
 * then the tag and the exact field count, so a malformed line never yields a half-filled struct.
 */
#include "shell/instance.h"

#include <vector>

namespace korvid::shell {
namespace {

constexpr std::string_view request_tag = "korvid-start";
constexpr std::string_view handed_over_tag = "shown";
constexpr std::string_view refused_tag = "refused";

std::string field(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // be dropped as control characters.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            out += c;
        }
    }
    return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto tab = line.find('\t');
        // With no tab left, substr takes the rest, so an empty last field is kept: "a\t" gives "a"
        // and "".
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

bool plain(std::string_view line) {
    if (line.size() >= instance_line_limit) {
        return false;
    }
    for (const char c : line) {
        if (c != '\t' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)) {
            return false;
        }
    }
    return true;
}

} // namespace

ReceivedLine received_line(std::string_view received) noexcept {
    // A line feed at index 4095 still completes a line, one at 4096 is too late, however many
    // bytes were read at once. The returned line is a view into `received`.
    const auto end = received.substr(0, instance_line_limit).find('\n');
    if (end != std::string_view::npos) {
        return {ReceivedLine::State::complete, received.substr(0, end)};
    }
    return {received.size() < instance_line_limit ? ReceivedLine::State::incomplete
                                                  : ReceivedLine::State::too_long,
            {}};
}

InstanceAnswer answer_instance_request(std::string_view running_service, const InstanceRequest& request) {
    return InstanceAnswer{request.service == running_service, std::string(running_service)};
}

std::string instance_request_line(const InstanceRequest& request) {
    return std::string(request_tag) + "\t" + field(request.service) + "\t" + field(request.activation_token) +
           "\n";
}

std::optional<InstanceRequest> parse_instance_request(std::string_view line) {
    if (!plain(line)) {
        return std::nullopt;
    }
    const auto fields = fields_of(line);
    // The token may be empty, the service may not.
    if (fields.size() != 3 || fields[0] != request_tag || fields[1].empty()) {
        return std::nullopt;
    }
    return InstanceRequest{std::string(fields[1]), std::string(fields[2])};
}

std::string instance_answer_line(const InstanceAnswer& answer) {
    return std::string(answer.handed_over ? handed_over_tag : refused_tag) + "\t" +
           field(answer.running_service) + "\n";
}

std::optional<InstanceAnswer> parse_instance_answer(std::string_view line) {
    if (!plain(line)) {
        return std::nullopt;
    }
    const auto fields = fields_of(line);
    if (fields.size() != 2 || (fields[0] != handed_over_tag && fields[0] != refused_tag)) {
        return std::nullopt;
    }
    return InstanceAnswer{fields[0] == handed_over_tag, std::string(fields[1])};
}

} // namespace korvid::shell
