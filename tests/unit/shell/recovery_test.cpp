// Which failures get retried by themselves and when, which answers count as empty server errors, when a
// page whose engine process ended is reloaded by itself, and when a page that stopped answering is
// reported.
#include "shell/recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace {

using korvid::shell::AutomaticRetry;
using korvid::shell::CrashRecovery;
using korvid::shell::FailureKind;
using korvid::shell::UnresponsivePage;
using namespace std::chrono_literals;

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

TEST(Recovery, FailuresThatMayPassAreRetriedByThemselves) {
    struct Row {
        FailureKind kind;
        bool retried;
    };
    const Row rows[] = {
        {FailureKind::connection, true},
        {FailureKind::name_not_found, true},
        {FailureKind::timed_out, true},
        {FailureKind::server_error, true},
        // Only the user tries a certificate or a secure connection again.
        {FailureKind::untrusted_certificate, false},
        {FailureKind::insecure_connection, false},
        {FailureKind::load_failed, false},
        {FailureKind::page_crashed, false},
        {FailureKind::page_out_of_memory, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(korvid::shell::retries_by_itself(row.kind), row.retried) << static_cast<int>(row.kind);
        AutomaticRetry retry;
        EXPECT_EQ(retry.on_error_page(row.kind, "https://app.korvid.com/").has_value(), row.retried)
            << static_cast<int>(row.kind);
        EXPECT_EQ(retry.on_delay_over(true), row.retried) << static_cast<int>(row.kind);
    }
}

// Each step is what the window reports to the rule, and what the rule answers.
enum class Step { error_page, other_load, page_loaded, delay_over, delay_over_offline, network_returned };
struct Event {
    Step step;
    FailureKind kind = FailureKind::connection;
    const char* address = "https://app.korvid.com/home";
    long long delay_ms = -1; // error_page: the delay it answers, or -1 for none
    bool tried = false;      // delay_over and network_returned: whether the page is tried now
};

void play(const char* name, std::initializer_list<Event> events) {
    AutomaticRetry retry;
    int index = 0;
    for (const auto& event : events) {
        SCOPED_TRACE(std::string(name) + ", step " + std::to_string(index++));
        switch (event.step) {
        case Step::error_page: {
            const auto delay = retry.on_error_page(event.kind, event.address);
            EXPECT_EQ(delay ? delay->count() : -1, event.delay_ms);
            break;
        }
        case Step::other_load:
            retry.on_other_load();
            break;
        case Step::page_loaded:
            retry.on_page_loaded();
            break;
        case Step::delay_over:
            EXPECT_EQ(retry.on_delay_over(true), event.tried);
            break;
        case Step::delay_over_offline:
            EXPECT_EQ(retry.on_delay_over(false), event.tried);
            break;
        case Step::network_returned:
            EXPECT_EQ(retry.on_network_returned(), event.tried);
            break;
        }
    }
}

TEST(Recovery, AutomaticRetriesBackOff) {
    const auto tried = [](Step step) { return Event{step, FailureKind::connection, "", -1, true}; };
    const auto fails = [](long long delay_ms, FailureKind kind = FailureKind::connection,
                          const char* address = "https://app.korvid.com/home") {
        return Event{Step::error_page, kind, address, delay_ms};
    };
    const Event not_tried_after_delay{Step::delay_over};
    const Event not_tried_on_network{Step::network_returned};
    const Event reload{Step::other_load};

    play("doubling up to five minutes", {fails(1000),
                                         tried(Step::delay_over),
                                         reload,
                                         fails(2000),
                                         tried(Step::delay_over),
                                         reload,
                                         fails(4000),
                                         tried(Step::delay_over),
                                         reload,
                                         fails(8000),
                                         reload,
                                         fails(16000),
                                         reload,
                                         fails(32000),
                                         reload,
                                         fails(64000),
                                         reload,
                                         fails(128000),
                                         reload,
                                         fails(256000),
                                         reload,
                                         fails(300000),
                                         reload,
                                         fails(300000)});
    play("a failure of another kind at the same address counts on",
         {fails(1000), reload, fails(2000, FailureKind::server_error), reload,
          fails(4000, FailureKind::timed_out), reload, fails(8000, FailureKind::name_not_found)});
    play("a loaded page starts the count over",
         {fails(1000), reload, fails(2000), reload, Event{Step::page_loaded}, fails(1000)});
    play("another address starts the count over",
         {fails(1000), reload, fails(2000), reload,
          fails(1000, FailureKind::connection, "https://app.korvid.com/b"), reload,
          fails(2000, FailureKind::connection, "https://app.korvid.com/b")});
    play("one try per error page",
         {fails(1000), tried(Step::delay_over), not_tried_after_delay, not_tried_on_network});
    play("the network returns before the delay is over: one try, at once",
         {fails(1000), tried(Step::network_returned), not_tried_on_network, not_tried_after_delay});
    play("without a network the delay runs out without a try; the network's return tries",
         {fails(1000), Event{Step::delay_over_offline}, tried(Step::network_returned), reload, fails(2000)});
    play("a page being loaded has no try pending",
         {fails(1000), reload, not_tried_after_delay, not_tried_on_network});
    play("an empty server error is tried after its delay, not when the network returns",
         {fails(1000, FailureKind::server_error), not_tried_on_network, tried(Step::delay_over)});
    play("a certificate failure is never tried by itself and forgets nothing",
         {fails(1000), reload, fails(-1, FailureKind::untrusted_certificate), not_tried_after_delay,
          not_tried_on_network, reload, fails(2000)});
    play("nothing shown, nothing tried", {not_tried_after_delay, not_tried_on_network});
}

TEST(Recovery, RetriesOfAServiceDownForGoodOverAnHour) {
    // The delays a service that never comes back meets, added up: about a dozen tries in the first
    // ten minutes, then one every five minutes.
    AutomaticRetry retry;
    std::chrono::milliseconds elapsed{0};
    int tries_in_first_minute = 0;
    int tries = 0;
    while (elapsed < 1h) {
        const auto delay = retry.on_error_page(FailureKind::connection, "https://app.korvid.com/");
        ASSERT_TRUE(delay);
        EXPECT_GE(*delay, AutomaticRetry::first_delay);
        EXPECT_LE(*delay, AutomaticRetry::longest_delay);
        elapsed += *delay;
        ASSERT_TRUE(retry.on_delay_over(true));
        retry.on_other_load();
        ++tries;
        if (elapsed <= 1min) {
            ++tries_in_first_minute;
        }
    }
    EXPECT_EQ(tries_in_first_minute, 5); // after 1, 3, 7, 15 and 31 seconds
    EXPECT_EQ(tries, 20);                // 8 until 255 s (4 min 15 s), then one every 5 minutes
}

TEST(Recovery, AnUnresponsivePageIsReportedAfterAFewSeconds) {
    UnresponsivePage page;
    // The engine waited three seconds itself: two more before the notice.
    EXPECT_EQ(page.on_unresponsive(3s), 2s);
    EXPECT_FALSE(page.notice_shown());
    EXPECT_TRUE(page.on_notice_due());
    EXPECT_TRUE(page.notice_shown());
    EXPECT_FALSE(page.on_notice_due()); // shown once
    // The page answers: the notice goes by itself.
    EXPECT_TRUE(page.on_responsive());
    EXPECT_FALSE(page.notice_shown());
    EXPECT_FALSE(page.on_responsive());

    // A delay that runs out after the page answered shows nothing.
    EXPECT_EQ(page.on_unresponsive(0s), UnresponsivePage::notice_after);
    EXPECT_FALSE(page.on_responsive());
    EXPECT_FALSE(page.on_notice_due());

    // An engine that waited longer than the notice's time itself: the notice shows at once.
    EXPECT_EQ(page.on_unresponsive(8s), 0s);
    EXPECT_TRUE(page.on_notice_due());
    // Wait: the notice goes and comes back while the page still does not answer.
    EXPECT_EQ(page.on_wait(), UnresponsivePage::notice_after);
    EXPECT_FALSE(page.notice_shown());
    EXPECT_TRUE(page.on_notice_due());
    // Wait, then the page answers: nothing comes back.
    EXPECT_EQ(page.on_wait(), UnresponsivePage::notice_after);
    EXPECT_FALSE(page.on_responsive());
    EXPECT_FALSE(page.on_notice_due());

    // Reload: the notice goes, and a delay that runs out later shows nothing.
    EXPECT_EQ(page.on_unresponsive(3s), 2s);
    EXPECT_TRUE(page.on_notice_due());
    page.on_reload();
    EXPECT_FALSE(page.notice_shown());
    EXPECT_FALSE(page.on_notice_due());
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
