// Every bridge request is refused, with the text its kind of name calls for.
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One loop sends each name through decide_bridge_request and compares only the message. A name
// that begins with exactly "plugin:" gets the ACL text and the others get "not found", and in both
// the name is repeated byte for byte.
struct BridgeCase {
    std::string name;
    std::string refusal;
};

TEST(BridgeRequest, EveryRequestIsRefusedUnderTheCompiledGrants) {
    // The prefix alone decides: "plugin:" with nothing after it is already a plugin command, while
    // a leading space or a capital P makes the name an application one. The empty name leaves two
    // spaces in a row in the message. The names with {} show that the name is inserted as data and
    // is not read as a format string.
    const BridgeCase cases[] = {
        {"plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL"},
        {"plugin:opener|open_path", "Command plugin:opener|open_path not allowed by ACL"},
        {"plugin:opener|reveal_item_in_dir", "Command plugin:opener|reveal_item_in_dir not allowed by ACL"},
        {"plugin:event|listen", "Command plugin:event|listen not allowed by ACL"},
        {"plugin:window|close", "Command plugin:window|close not allowed by ACL"},
        {"plugin:app|version", "Command plugin:app|version not allowed by ACL"},
        {"plugin:", "Command plugin: not allowed by ACL"},
        {"plugin:nonexistent", "Command plugin:nonexistent not allowed by ACL"},
        {"plugin:a|b|c", "Command plugin:a|b|c not allowed by ACL"},
        // The prefix is case-sensitive: anything else is an application operation.
        {"Plugin:opener|open_url", "Command Plugin:opener|open_url not found"},
        {"plugins:opener|open_url", "Command plugins:opener|open_url not found"},
        {"plugin|opener", "Command plugin|opener not found"},
        {"open_url", "Command open_url not found"},
        {"greet", "Command greet not found"},
        {"", "Command  not found"},
        {"{}", "Command {} not found"},
        {"plugin:{}", "Command plugin:{} not allowed by ACL"},
        {" plugin:opener|open_url", "Command  plugin:opener|open_url not found"},
        {"caf\xc3\xa9", "Command caf\xc3\xa9 not found"},
    };
    // The test adds no grant to these tables, and all rows share them.
    const korvid::config::GrantTables grants{};
    for (const auto& c : cases) {
        EXPECT_EQ(korvid::shell::decide_bridge_request(grants, c.name).message, c.refusal) << c.name;
    }
}

} // namespace
