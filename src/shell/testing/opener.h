// The testing URL opener: records every hand-off instead of starting a program, and fails the ones
// configured to fail.
#pragma once

#include "base/result.h"

#include <optional>
#include <string>
#include <vector>

namespace korvid::opener::testing {

struct HandOff {
    std::string url;
    std::optional<Error> result; // the error returned, if the hand-off failed
};

// Every hand-off of this process, in order.
[[nodiscard]] std::vector<HandOff>& hand_offs();
// Makes hand-offs of exactly `url` fail with `error_text` (besides those of KORVID_HEADLESS_OPEN_FAILURES).
void fail_hand_off(std::string url, std::string error_text);
// Forgets recorded hand-offs and configured failures.
void reset();

} // namespace korvid::opener::testing
