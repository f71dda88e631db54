// Opener::open_url for the test programs.
#include "shell/testing/opener.h"

#include "opener/opener.h"
#include "shell/testing/record.h"

#include <cstdlib>
#include <map>
#include <string_view>

namespace korvid::opener {
namespace testing {
namespace {

// The less<> comparator lets open_url look up a string_view without building a string.
struct State {
    std::vector<HandOff> hand_offs;
    std::map<std::string, std::string, std::less<>> failures;
    bool environment_read = false;
};

State& state() {
    static State instance;
    return instance;
}

// KORVID_HEADLESS_OPEN_FAILURES: one "<address> <error text>" per line. Addresses are serialised URLs,
// which hold no space.
void read_environment(State& s) {
    if (s.environment_read) {
        return;
    }
    // Set even when the variable is absent, so the environment is read once per process; reset()
    // leaves it set, and entries it clears do not come back.
    s.environment_read = true;
    const char* value = std::getenv("KORVID_HEADLESS_OPEN_FAILURES");
    if (value == nullptr) {
        return;
    }
    std::string_view rest(value);
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            // Splits at the first space, so "app:x not found" maps "app:x" to "not found". emplace
            // keeps an existing entry: an earlier line, or a fail_hand_off call made before the
            // first open_url, wins.
            s.failures.emplace(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
        }
        // The last line needs no line feed.
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
}

} // namespace

// The live list, not a copy: a later open_url may reallocate it and invalidate references to its
// elements.
std::vector<HandOff>& hand_offs() {
    return state().hand_offs;
}

void fail_hand_off(std::string url, std::string error_text) {
    state().failures.insert_or_assign(std::move(url), std::move(error_text));
}

void reset() {
    state().hand_offs.clear();
    state().failures.clear();
}

} // namespace testing

std::optional<Error> Opener::open_url(std::string_view url) const {
    auto& s = testing::state();
    testing::read_environment(s);
    std::optional<Error> result;
    if (auto failure = s.failures.find(url); failure != s.failures.end()) {
        result = Error{failure->second};
    }
    s.hand_offs.push_back(testing::HandOff{std::string(url), result});
    std::string line = "open " + std::string(url);
    line += result ? " error " + result->message : std::string(" ok");
    korvid::testing::record_event(line);
    return result;
}

} // namespace korvid::opener
