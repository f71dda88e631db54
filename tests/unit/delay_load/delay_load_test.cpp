// Libraries loaded on demand, through the same stubs and loader as the client's engine: a first call
// loads the library and arrives with its arguments intact, a loaded library is called straight through,
// and a library that is missing, or lacks a function, is reported and runs nothing.
#include "base/delay_load.h"
#include "calls.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>

extern korvid::DelayLoad fixture_calls_library;
extern korvid::DelayLoad partial_calls_library;
extern korvid::DelayLoad absent_calls_library;
extern "C" void* fixture_calls_slots[];
extern "C" void* partial_calls_slots[];

namespace {
constexpr int failed_status = 101;
} // namespace

extern "C" void* fixture_calls_first_call(std::size_t index) noexcept {
    return fixture_calls_library.first_call(index, "fixture: ", failed_status);
}
extern "C" void* partial_calls_first_call(std::size_t index) noexcept {
    return partial_calls_library.first_call(index, "partial: ", failed_status);
}
extern "C" void* absent_calls_first_call(std::size_t index) noexcept {
    return absent_calls_library.first_call(index, "absent: ", failed_status);
}

namespace {

struct Call {
    const char* what;
    std::function<bool()> gives_the_right_answer;
};

// Each call's answer depends on every argument being where the library expects it.
const Call calls[] = {
    {"integers in the six registers and on the stack", [] { return call_integers() == 87654321; }},
    {"floating point in the eight vector registers and on the stack, after an integer",
     [] { return call_vectors() == 1525.0; }},
    {"a variadic call, whose vector register count travels in rax", [] { return call_variadic() == 385.0; }},
    {"a returned structure, whose address travels as a hidden argument",
     [] {
         const fixture_block_t block = call_block();
         for (int i = 0; i < 6; ++i) {
             if (block.values[i] != 40 + i) {
                 return false;
             }
         }
         return true;
     }},
    {"a call through the function's address",
     [] { return integers_address()(1, 2, 3, 4, 5, 6, 7, 8) == 87654321; }},
};

class DelayLoadTest : public testing::Test {
protected:
    void SetUp() override {
        // Each death test runs in a fresh process, so the library is not yet loaded there.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(DelayLoadTest, FirstCallLoadsTheLibraryAndKeepsTheCallsArguments) {
    for (const Call& call : calls) {
        EXPECT_EXIT(
            {
                // Not loaded yet: the call goes the first-call way.
                if (fixture_calls_slots[0] != nullptr) {
                    std::_Exit(2);
                }
                std::_Exit(call.gives_the_right_answer() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << call.what;
    }
}

TEST_F(DelayLoadTest, LoadedLibraryIsCalledStraightThrough) {
    ASSERT_EQ(fixture_calls_library.load(), std::nullopt);
    ASSERT_NE(fixture_calls_slots[0], nullptr);
    for (const Call& call : calls) {
        EXPECT_TRUE(call.gives_the_right_answer()) << call.what;
    }
    EXPECT_EQ(fixture_calls_library.load(), std::nullopt) << "a second load gives the first one's outcome";
}

TEST_F(DelayLoadTest, LibraryWithoutOneOfTheFunctionsIsNotUsedAtAll) {
    const auto failure = partial_calls_library.load();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message,
              std::string(partial_calls_library.soname()) + ": undefined symbol: partial_missing");
    EXPECT_EQ(partial_calls_slots[0], nullptr);
    EXPECT_EQ(partial_calls_slots[1], nullptr);
    // Even the function the library has is not called: the program ends with the reason.
    EXPECT_EXIT(call_partial_present(), testing::ExitedWithCode(failed_status),
                "^partial: .*libdelay-load-fixture\\.so: undefined symbol: partial_missing\n$");
}

TEST_F(DelayLoadTest, MissingLibraryIsReportedAndEndsACallWithTheReason) {
    const auto failure = absent_calls_library.load();
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->message.find("libkorvid-absent.so.0: cannot open shared object file"),
              std::string::npos)
        << failure->message;
    EXPECT_EXIT(call_absent(), testing::ExitedWithCode(failed_status),
                "^absent: libkorvid-absent\\.so\\.0: cannot open shared object file");
}

} // namespace
