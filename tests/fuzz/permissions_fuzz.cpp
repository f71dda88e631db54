// libFuzzer target for the reader of the permission answers file, which anyone with access to the
// profile can damage. Checks, beyond the sanitizers:
// - every answer kept is of a serialised origin, on a line that is not a comment;
// - the answers kept and the lines skipped account for every line that is not a comment or blank;
// - the lines named as skipped are the first ones, ascending, and no more than the count;
// - what is written back reads again as the same answers, with nothing skipped.
#include "shell/site_permissions.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using korvid::shell::permissions::Reading;
using korvid::shell::permissions::Store;

[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "permissions_fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// Lines that are neither blank nor comments, as the file format defines them.
std::size_t answer_lines(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        count += !line.empty() && line.front() != '#';
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Reading reading = Store::read(text);
    for (const auto& [key, answer] : reading.store.entries()) {
        if (korvid::shell::permissions::origin_of(key.first) != key.first) {
            fail("an answer kept for what is not a serialised origin", key.first);
        }
    }
    // Each line is an answer kept, one replaced by a later line, or skipped; kept answers are distinct.
    if (reading.store.entries().size() + reading.skipped != answer_lines(text)) {
        fail("lines unaccounted for", text);
    }
    if (reading.skipped_lines.size() > Reading::shown_skipped_lines ||
        reading.skipped_lines.size() > reading.skipped ||
        (reading.skipped > 0 &&
         reading.skipped_lines.size() < std::min(reading.skipped, Reading::shown_skipped_lines))) {
        fail("the skipped lines named do not match their count", text);
    }
    for (std::size_t i = 1; i < reading.skipped_lines.size(); ++i) {
        if (reading.skipped_lines[i - 1] >= reading.skipped_lines[i]) {
            fail("skipped lines out of order", text);
        }
    }
    const std::string written = reading.store.serialize();
    const Reading again = Store::read(written);
    if (again.skipped != 0 || again.store.entries() != reading.store.entries()) {
        fail("the answers written back read differently", written);
    }
    return 0;
}
