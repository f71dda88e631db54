// The rule for a failed renderer: the page is reloaded once; a failure within the quiet period after
// that reload is left to the engine, and the next failure after it reloads again.
#include "shell/win32/renderer_recovery.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvid::shell::win32 {
namespace {

constexpr std::uint64_t quiet = RendererRecovery::quiet_period_ms;

struct Case {
    const char* what;
    std::vector<std::uint64_t> failures_at_ms;
    std::vector<bool> reloads;
};

TEST(RendererRecovery, ReloadsOncePerQuietPeriod) {
    const std::uint64_t start = 5'000'000;
    const Case cases[] = {
        {"a first failure reloads", {start}, {true}},
        {"a second failure at once does not", {start, start}, {true, false}},
        {"nor one just before the quiet period ends", {start, start + quiet - 1}, {true, false}},
        {"one when it has ended reloads again", {start, start + quiet}, {true, true}},
        {"failures left to the engine do not restart the period",
         {start, start + 1'000, start + quiet - 1, start + quiet},
         {true, false, false, true}},
        {"a clock that starts at zero", {0, 1, quiet}, {true, false, true}},
    };
    for (const Case& c : cases) {
        RendererRecovery recovery;
        std::vector<bool> got;
        for (std::uint64_t at : c.failures_at_ms) {
            got.push_back(recovery.reload_after_failure(at));
        }
        EXPECT_EQ(got, c.reloads) << c.what;
    }
}

} // namespace
} // namespace korvid::shell::win32
