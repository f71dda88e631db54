// Which failures get retried when the network returns, which answers count as empty server errors, and
// when a page whose engine process ended is reloaded by itself.
#include "shell/recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>

namespace {

using korvid::shell::CrashRecovery;
using korvid::shell::FailureKind;

TEST(Recovery, NetworkFailuresAreRetriedWhenTheNetworkReturns) {
    struct Row {
        FailureKind kind;
        bool retried;
    };
    const Row rows[] = {
        {FailureKind::connection, true},
        {FailureKind::name_not_found, true},
        {FailureKind::timed_out, true},
        // A new network does not make a certificate trustworthy, nor a server healthy.
        {FailureKind::untrusted_certificate, false},
        {FailureKind::insecure_connection, false},
        {FailureKind::server_error, false},
        {FailureKind::load_failed, false},
        {FailureKind::page_crashed, false},
        {FailureKind::page_out_of_memory, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(korvid::shell::retries_when_network_returns(row.kind), row.retried)
            << static_cast<int>(row.kind);
    }
}

TEST(Recovery, OnlyEmptyServerErrorsGetAPage) {
    struct Row {
        unsigned status;
        std::size_t body;
        bool page;
    };
    const Row rows[] = {
        {500, 0, true},  {502, 0, true},    {503, 0, true},  {504, 0, true},  {599, 0, true},
        {503, 1, false}, {500, 400, false}, {200, 0, false}, {204, 0, false}, {404, 0, false},
        {499, 0, false}, {600, 0, false},   {0, 0, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(korvid::shell::is_empty_server_error(row.status, row.body), row.page)
            << row.status << " with " << row.body << " bytes";
        EXPECT_EQ(korvid::shell::is_server_error(row.status), row.status >= 500 && row.status < 600)
            << row.status;
    }
}

TEST(Recovery, AProcessThatEndsAgainSoonGetsAPage) {
    using namespace std::chrono_literals;
    CrashRecovery crashes;
    const auto start = CrashRecovery::Clock::time_point{} + 1000h;
    EXPECT_EQ(crashes.on_process_ended(start), CrashRecovery::Action::reload);
    EXPECT_EQ(crashes.on_process_ended(start + 1s), CrashRecovery::Action::show_page);
    // The user reloads from the page; another end within the same stretch still waits for the user.
    EXPECT_EQ(crashes.on_process_ended(start + CrashRecovery::again_within - 1s),
              CrashRecovery::Action::show_page);
    // Long after the last automatic reload, the page is reloaded by itself again, once.
    const auto later = start + CrashRecovery::again_within;
    EXPECT_EQ(crashes.on_process_ended(later), CrashRecovery::Action::reload);
    EXPECT_EQ(crashes.on_process_ended(later + 30s), CrashRecovery::Action::show_page);
    EXPECT_EQ(crashes.on_process_ended(later + 2 * CrashRecovery::again_within),
              CrashRecovery::Action::reload);
}

} // namespace
