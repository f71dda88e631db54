// The bridge's wire format: which texts are requests (id and command), and the reply that refuses one.
#include "shell/bridge_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvid::shell {
namespace {

// Each table row feeds one JSON text to parse_bridge_request and compares the result with the
// expected request, or with nullopt where the text must be rejected. The payload is never
// compared, because a request keeps only id and cmd; its syntax and depth still decide whether the
// text is accepted. The reply tests work the other way and compare the output of
// bridge_error_reply as exact text, so member order and the absence of spaces are part of what
// they fix.
struct RequestCase {
    // Becomes the last part of the gtest test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    std::string json;
    std::optional<BridgeRequest> expected;
};

class ParseBridgeRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(ParseBridgeRequest, YieldsIdAndCommandOrNothing) {
    const auto& c = GetParam();
    const auto got = parse_bridge_request(c.json);
    // The assertion ends the test on a mismatch. Past it, a set got means that expected is set
    // too, which is what makes the dereferences of c.expected below valid.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.json;
    if (got) {
        EXPECT_EQ(got->id, c.expected->id);
        EXPECT_EQ(got->cmd, c.expected->cmd);
    }
}

// Builds a valid request whose payload is depth arrays, one inside the other: nested(2) gives
// {"id":1,"cmd":"x","payload":[[]]}. Only the depth can make such a text fail. The table accepts
// 60 and rejects 200, so the parser's bound may move between those two without touching the tests.
std::string nested(int depth) {
    return R"({"id":1,"cmd":"x","payload":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseBridgeRequest,
    testing::Values(
        RequestCase{
            "what_the_page_script_sends",
            R"({"id":3,"cmd":"plugin:opener|open_url","payload":{"url":"https://example.com/","with":null}})",
            BridgeRequest{3, "plugin:opener|open_url"}},
        RequestCase{"members_in_any_order_with_space", " {\n \"cmd\" : \"greet\" , \"id\" : 12 } ",
                    BridgeRequest{12, "greet"}},
        RequestCase{"escapes_decoded", R"({"id":1,"cmd":"a\"b\\c\/d\u00e9\ud83d\ude00"})",
                    BridgeRequest{1, "a\"b\\c/d\xC3\xA9\xF0\x9F\x98\x80"}},
        RequestCase{"lone_surrogate_becomes_replacement", R"({"id":1,"cmd":"\ud800x"})",
                    BridgeRequest{1, "\xEF\xBF\xBDx"}},
        RequestCase{"payload_of_every_kind_skipped",
                    R"({"id":-2.5e1,"cmd":"c","payload":[true,false,null,{"k":[1,"s"]},-0.5]})",
                    BridgeRequest{-25, "c"}},
        RequestCase{"deep_but_bounded_nesting", nested(60), BridgeRequest{1, "x"}},
        RequestCase{"nesting_past_the_bound", nested(200), std::nullopt},
        RequestCase{"repeated_cmd_counts_with_its_last_value", R"({"id":5,"cmd":"plugin:a|b","cmd":"zzz"})",
                    BridgeRequest{5, "zzz"}},
        RequestCase{"repeated_id_counts_with_its_last_value", R"({"id":5,"cmd":"c","id":7})",
                    BridgeRequest{7, "c"}},
        RequestCase{"last_cmd_not_a_string", R"({"id":5,"cmd":"c","cmd":null})", std::nullopt},
        RequestCase{"last_id_not_a_number", R"({"id":5,"cmd":"c","id":"5"})", std::nullopt},
        RequestCase{"earlier_cmd_not_a_string", R"({"id":5,"cmd":[1],"cmd":"c"})", BridgeRequest{5, "c"}},
        RequestCase{"utf8_text_kept", "{\"id\":1,\"cmd\":\"\xC3\xA9\xF0\x9F\x98\x80\"}",
                    BridgeRequest{1, "\xC3\xA9\xF0\x9F\x98\x80"}},
        RequestCase{"invalid_utf8_byte", "{\"id\":1,\"cmd\":\"\xFF\"}", std::nullopt},
        RequestCase{"overlong_utf8", "{\"id\":1,\"cmd\":\"\xC0\xAF\"}", std::nullopt},
        RequestCase{"utf8_surrogate", "{\"id\":1,\"cmd\":\"\xED\xA0\x80\"}", std::nullopt},
        RequestCase{"truncated_utf8", "{\"id\":1,\"cmd\":\"\xE2\x82\"}", std::nullopt},
        RequestCase{"missing_id", R"({"cmd":"c"})", std::nullopt},
        RequestCase{"missing_cmd", R"({"id":1})", std::nullopt},
        RequestCase{"cmd_not_a_string", R"({"id":1,"cmd":5})", std::nullopt},
        RequestCase{"id_not_a_number", R"({"id":"1","cmd":"c"})", std::nullopt},
        RequestCase{"not_an_object", R"(["id",1])", std::nullopt},
        RequestCase{"trailing_garbage", R"({"id":1,"cmd":"c"}x)", std::nullopt},
        RequestCase{"unterminated_string", R"({"id":1,"cmd":"c)", std::nullopt},
        RequestCase{"raw_control_character_in_string", "{\"id\":1,\"cmd\":\"a\nb\"}", std::nullopt},
        RequestCase{"bad_escape", R"({"id":1,"cmd":"\x41"})", std::nullopt},
        RequestCase{"short_unicode_escape", R"({"id":1,"cmd":"\u12"})", std::nullopt},
        RequestCase{"leading_zero_number", R"({"id":01,"cmd":"c"})", std::nullopt},
        RequestCase{"number_out_of_range", R"({"id":1e999,"cmd":"c"})", std::nullopt},
        RequestCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeErrorReply, EscapesTheTextSoThePageReadsItBack) {
    EXPECT_EQ(bridge_error_reply(7, "Command plugin:opener|open_url not allowed by ACL"),
              R"({"id":7,"error":"Command plugin:opener|open_url not allowed by ACL"})");
    EXPECT_EQ(bridge_error_reply(1, "Command a\"b\\c\n\x01 not found"),
              R"({"id":1,"error":"Command a\"b\\c\n\u0001 not found"})");
}

TEST(BridgeErrorReply, ReplyParsesBackWithTheSameId) {
    // The page matches replies to requests by id; large ids must survive the round trip exactly.
    const auto reply = bridge_error_reply(9007199254740991.0, "x");
    // The id is a double, and 9007199254740991 is 2^53 - 1, the top of the range in which
    // neighbouring integers stay distinct. It must come out as plain digits: a default six-digit
    // format would print 9.0072e+15, which reads back as a different id.
    EXPECT_EQ(reply, R"({"id":9007199254740991,"error":"x"})");
}

} // namespace
} // namespace korvid::shell
