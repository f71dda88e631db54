// What a second start on a profile asks the running client and how that one answers: the same service
// hands over, another one is refused and never switches the running window; the lines survive anything
// a field may hold and nothing else passes for them.
#include "shell/instance.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvid::shell::InstanceAnswer;
using korvid::shell::InstanceRequest;

// A request travels as one line of tab-separated fields: instance_request_line writes it,
// received_line cuts it from the bytes that have arrived, parse_instance_request reads it and
// answer_instance_request decides. The answer goes back through its own pair of functions. Lines
// are written with a line feed at the end, but the parsers expect them without it. Handing over
// needs the very same service name, compared with regard to case.
TEST(Instance, TheSameServiceHandsOverAnotherIsRefused) {
    struct Row {
        std::string running, asked;
        bool handed_over;
    };
    const Row rows[] = {
        {"app.korvid.com", "app.korvid.com", true},  {"dev.korvid.com", "dev.korvid.com", true},
        {"app.korvid.com", "dev.korvid.com", false}, {"dev.korvid.com", "app.korvid.com", false},
        {"app.korvid.com", "APP.korvid.com", false},
    };
    for (const auto& row : rows) {
        const auto answer =
            korvid::shell::answer_instance_request(row.running, InstanceRequest{row.asked, "id"});
        EXPECT_EQ(answer.handed_over, row.handed_over) << row.running << " asked for " << row.asked;
        // The answer always names what runs: a refused start says so.
        EXPECT_EQ(answer.running_service, row.running);
    }
}

TEST(Instance, ALineIsReadUpToItsLineFeedOrTheLimit) {
    using State = korvid::shell::ReceivedLine::State;
    // The limit counts the line feed: limit - 1 characters and a line feed are complete, while
    // limit characters are too long even if a line feed comes next.
    const std::size_t limit = korvid::shell::instance_line_limit;
    const struct {
        const char* what;
        std::string received;
        State state;
        // Filled only for a complete line. Since an empty line is complete as well, the state, not
        // the text, tells it from having received nothing yet.
        std::string line;
    } rows[] = {
        {"nothing yet", "", State::incomplete, ""},
        {"half a line", "korvid-start\tapp", State::incomplete, ""},
        {"a line", "shown\tapp.korvid.com\n", State::complete, "shown\tapp.korvid.com"},
        {"a line and more after it", "a\nb\n", State::complete, "a"},
        {"an empty line", "\n", State::complete, ""},
        {"the longest line", std::string(limit - 1, 'a') + "\n", State::complete,
         std::string(limit - 1, 'a')},
        {"no line feed within the limit", std::string(limit, 'a') + "\n", State::too_long, ""},
        {"an oversized message", std::string(1 << 20, 'a'), State::too_long, ""},
    };
    for (const auto& row : rows) {
        const auto received = korvid::shell::received_line(row.received);
        EXPECT_EQ(received.state, row.state) << row.what;
        EXPECT_EQ(received.line, row.line) << row.what;
    }
}

TEST(Instance, LinesCarryTheirFieldsThere) {
    // The token may be empty, and fields may contain spaces, because only the tab separates them.
    const InstanceRequest requests[] = {
        {"app.korvid.com", ""},
        {"app.korvid.com", "launcher-7_TIME123456"},
        {"https://app.korvid.com/login", "token with spaces"},
    };
    for (const auto& request : requests) {
        const std::string line = korvid::shell::instance_request_line(request);
        ASSERT_EQ(line.back(), '\n');
        // The last character is known to be the line feed, so dropping one character gives what
        // the parser expects. A failed parse yields nullopt, which never equals a request, so it
        // fails this check as well.
        EXPECT_EQ(korvid::shell::parse_instance_request(std::string_view(line).substr(0, line.size() - 1)),
                  request)
            << line;
    }
    // Both values of handed_over are sent, since each has its own first word on the line.
    for (const auto& answer :
         {InstanceAnswer{true, "app.korvid.com"}, InstanceAnswer{false, "dev.korvid.com"}}) {
        const std::string line = korvid::shell::instance_answer_line(answer);
        ASSERT_EQ(line.back(), '\n');
        EXPECT_EQ(korvid::shell::parse_instance_answer(std::string_view(line).substr(0, line.size() - 1)),
                  answer);
    }
}

TEST(Instance, AFieldCannotAddLinesOrFields) {
    // A token from the environment may hold anything: what would end the line or start a field is dropped.
    const std::string line =
        korvid::shell::instance_request_line(InstanceRequest{"app.korvid.com", "a\tb\nrefused\tx\r\x7f"});
    // The first line feed found is the last character, so there is exactly one and the token has
    // not started a second line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto parsed =
        korvid::shell::parse_instance_request(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(parsed);
    // From "a\tb\nrefused\tx\r\x7f" the two tabs, the line feed, the carriage return and the
    // delete character are dropped and the rest closes up to "abrefusedx". Nothing takes their
    // place.
    EXPECT_EQ(*parsed, (InstanceRequest{"app.korvid.com", "abrefusedx"}));
}

TEST(Instance, NothingElsePassesForALine) {
    // Three fields are required, so the second tab must be there even when the token is empty. The
    // others fail for an empty service, a fourth field, another first word, a control character
    // inside a field, or being an answer.
    const std::string_view requests[] = {
        "",
        "korvid-start",
        "korvid-start\tapp.korvid.com",
        "korvid-start\t\ttoken",
        "korvid-start\tapp.korvid.com\ttoken\textra",
        "korvid-stop\tapp.korvid.com\t",
        "korvid-start\tapp.korvid.com\tto\x01ken",
        "shown\tapp.korvid.com",
    };
    for (const auto line : requests) {
        EXPECT_FALSE(korvid::shell::parse_instance_request(line)) << line;
    }
    // The form is right, with a service and an empty token, so only the length can get this line
    // rejected.
    EXPECT_FALSE(korvid::shell::parse_instance_request("korvid-start\t" + std::string(5000, 'a') + "\t"));
    // An answer is one of two known words and exactly one service. A request line must not pass
    // for one, nor a service name with an escape character in it.
    const std::string_view answers[] = {
        "",
        "shown",
        "refused",
        "shown\ta\tb",
        "accepted\tapp.korvid.com",
        "korvid-start\tapp.korvid.com\t",
        "shown\tapp\x1b.korvid.com",
    };
    for (const auto line : answers) {
        EXPECT_FALSE(korvid::shell::parse_instance_answer(line)) << line;
    }
}

} // namespace
