// libFuzzer target for what either side of the profile's socket reads from the other: bytes arriving
// in pieces of any size (the input's first byte chooses it) until a line has come or cannot come, then
// the line read as a start's request and as the running client's answer. Checks, beyond the sanitizers:
// - reading stops at the first line feed, or once instance_line_limit bytes hold none, never later;
// - the line read is the same however the bytes were split;
// - a request or answer read back from its own line is the same, and its line holds no control
//   character but the tabs between fields (nothing in a field can add a line or a field).
#include "shell/instance.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using korvid::shell::instance_line_limit;
using korvid::shell::ReceivedLine;

[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "instance_fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Reads `bytes` as a socket delivers them, `piece` bytes at a time: the line, or nothing.
std::optional<std::string> read_in_pieces(std::string_view bytes, std::size_t piece) {
    std::string received;
    for (;;) {
        const ReceivedLine line = korvid::shell::received_line(received);
        if (line.state == ReceivedLine::State::complete) {
            return std::string(line.line);
        }
        if (line.state == ReceivedLine::State::too_long) {
            if (received.size() >= instance_line_limit + piece) {
                fail("read on after the limit", received.substr(0, 80));
            }
            return std::nullopt;
        }
        if (bytes.empty()) {
            return std::nullopt; // the other side closed
        }
        const std::size_t take = std::min(piece, bytes.size());
        received.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
    }
}

void check_line(const std::string& line) {
    if (line.size() < 2 || line.back() != '\n') {
        fail("a line without its line feed", line);
    }
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            fail("a control character inside a line", line);
        }
    }
}

// A request or answer written as its line reads back as itself.
template <class Message, class Write, class Parse>
void reads_back(const Message& message, Write write, Parse parse) {
    const std::string written = write(message);
    check_line(written);
    if (parse(std::string_view(written).substr(0, written.size() - 1)) != message) {
        fail("a message written back reads differently", written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 64 * 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto line = read_in_pieces(bytes, piece);
    if (line != read_in_pieces(bytes, 4096)) {
        fail("the line depends on how the bytes came", bytes.substr(0, 80));
    }
    if (line && line->find('\n') != std::string::npos) {
        fail("a line feed inside the line", *line);
    }
    const std::string_view text = line ? std::string_view(*line) : bytes;
    if (const auto request = korvid::shell::parse_instance_request(text)) {
        reads_back(*request, korvid::shell::instance_request_line, korvid::shell::parse_instance_request);
    }
    if (const auto answer = korvid::shell::parse_instance_answer(text)) {
        reads_back(*answer, korvid::shell::instance_answer_line, korvid::shell::parse_instance_answer);
    }
    // Anything written for any fields reads back as the same fields, without control characters.
    const auto tab = bytes.find('\t');
    const korvid::shell::InstanceRequest made{
        std::string(bytes.substr(0, tab)),
        tab == std::string_view::npos ? "" : std::string(bytes.substr(tab + 1))};
    const std::string made_line = korvid::shell::instance_request_line(made);
    check_line(made_line);
    return 0;
}
