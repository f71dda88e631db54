// The browser key table: the keys a Windows user has in WebView2, and the ones that must stay dead.
#include "shell/browser_keys.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace korvid::shell {
namespace {

using enum Modifiers;
// One table of key, modifiers and context drives two tests: the first checks the command that
// browser_command returns, the second reuses the rows to check which keys taken_before_page
// claims. A new row is therefore checked by both. Mouse buttons have their own short test. The
// FindPosition tests differ in that the object keeps its position between calls, so each step
// there starts from where the previous one ended.
constexpr auto ctrl_shift = control | shift;

// The context is part of the row because the same key can mean different things: Enter does
// nothing in the page but steps to the next match in the find field.
struct Row {
    Key key;
    Modifiers modifiers;
    KeyContext context;
    BrowserCommand expected;
};

// The second member says whether the find bar is open. F3 tells this context from page_finding,
// and Enter tells page_finding from field.
constexpr KeyContext page{KeyTarget::page, false};
constexpr KeyContext page_finding{KeyTarget::page, true};
// The field is part of the bar, so it is tested only with the bar open.
constexpr KeyContext field{KeyTarget::find_field, true};

// Modifiers must match exactly, not merely be included: Ctrl+R reloads, Ctrl+Shift+R reloads past
// the cache and Ctrl+Alt+R does nothing. The rows that expect none matter as much as the others,
// since they fail when a binding starts to accept more modifiers or contexts than it should.
const std::vector<Row> table = {
    {Key::f5, none, page, BrowserCommand::reload},
    {Key::r, control, page, BrowserCommand::reload},
    {Key::r, ctrl_shift, page, BrowserCommand::reload_bypass_cache},
    {Key::f5, control, page, BrowserCommand::reload_bypass_cache},
    {Key::f5, shift, page, BrowserCommand::reload_bypass_cache},
    {Key::left, alt, page, BrowserCommand::back},
    {Key::right, alt, page, BrowserCommand::forward},
    {Key::f, control, page, BrowserCommand::find},
    {Key::p, control, page, BrowserCommand::print},
    {Key::z, control, page, BrowserCommand::undo},
    {Key::z, ctrl_shift, page, BrowserCommand::redo},
    {Key::y, control, page, BrowserCommand::redo},
    // Find bar keys act only while the bar is open, from the page as from the bar.
    {Key::f3, none, page, BrowserCommand::none},
    {Key::f3, shift, page, BrowserCommand::none},
    {Key::escape, none, page, BrowserCommand::none},
    {Key::f3, none, page_finding, BrowserCommand::find_next},
    {Key::f3, shift, page_finding, BrowserCommand::find_previous},
    {Key::escape, none, page_finding, BrowserCommand::close_find},
    {Key::f3, none, field, BrowserCommand::find_next},
    {Key::f3, shift, field, BrowserCommand::find_previous},
    {Key::escape, none, field, BrowserCommand::close_find},
    // Enter is the page's own; in the bar's field it steps through the matches.
    {Key::enter, none, page_finding, BrowserCommand::none},
    {Key::enter, shift, page_finding, BrowserCommand::none},
    {Key::enter, none, field, BrowserCommand::find_next},
    {Key::enter, shift, field, BrowserCommand::find_previous},
    // The bar's field keeps its own undo and redo; the browser keys work there too.
    {Key::z, control, field, BrowserCommand::none},
    {Key::y, control, field, BrowserCommand::none},
    {Key::f5, none, field, BrowserCommand::reload},
    {Key::f, control, field, BrowserCommand::find},
    // Other modifiers, or none, are not the same key.
    {Key::r, none, page, BrowserCommand::none},
    {Key::r, alt, page, BrowserCommand::none},
    {Key::r, control | alt, page, BrowserCommand::none},
    {Key::f, control | super, page, BrowserCommand::none},
    {Key::left, none, page, BrowserCommand::none},
    {Key::left, control, page, BrowserCommand::none},
    {Key::z, none, page, BrowserCommand::none},
    {Key::p, ctrl_shift, page, BrowserCommand::none},
    {Key::escape, shift, page_finding, BrowserCommand::none},
    // Zoom and developer-tools keys are not browser keys here.
    {Key::other, control, page, BrowserCommand::none},
    {Key::other, ctrl_shift, page, BrowserCommand::none},
    {Key::other, none, page, BrowserCommand::none},
};

TEST(BrowserKeys, Table) {
    for (const auto& row : table) {
        // The values are cast to int for the failure message because scoped enums have no stream
        // output of their own.
        EXPECT_EQ(browser_command(row.key, row.modifiers, row.context), row.expected)
            << "key " << static_cast<int>(row.key) << " modifiers " << static_cast<int>(row.modifiers)
            << " target " << static_cast<int>(row.context.target) << " bar open "
            << row.context.find_bar_open;
    }
}

// taken_before_page gets no context, so its answer for a key is the same in the page and in the
// find field.
TEST(BrowserKeys, HistoryKeysGoBeforeThePage) {
    EXPECT_TRUE(taken_before_page(Key::left, alt));
    EXPECT_TRUE(taken_before_page(Key::right, alt));
    // Walks the whole table, so a key such as Ctrl+R, which has a browser command, must still not
    // be claimed ahead of the page. Rows for back and forward are skipped here; the two checks
    // above cover them.
    for (const auto& row : table) {
        if (row.expected != BrowserCommand::back && row.expected != BrowserCommand::forward) {
            EXPECT_FALSE(taken_before_page(row.key, row.modifiers))
                << "key " << static_cast<int>(row.key) << " modifiers " << static_cast<int>(row.modifiers);
        }
    }
    EXPECT_FALSE(taken_before_page(Key::left, none));
    // An extra modifier is enough to lose the claim: Alt+Left is taken, Alt+Shift+Left is not.
    EXPECT_FALSE(taken_before_page(Key::left, alt | shift));
}

TEST(BrowserKeys, MouseButtons) {
    EXPECT_EQ(browser_command_for_button(8), BrowserCommand::back);
    EXPECT_EQ(browser_command_for_button(9), BrowserCommand::forward);
    // The list leaves out just 8 and 9 and includes their neighbours 7 and 10, so a range check
    // that is off by one fails.
    for (unsigned button : {0U, 1U, 2U, 3U, 4U, 5U, 6U, 7U, 10U}) {
        EXPECT_EQ(browser_command_for_button(button), BrowserCommand::none) << button;
    }
}

// Positions count from 1, and 0 of 0 stands for no matches. A successful search starts at the
// first match, so found(3) gives 1 of 3.
TEST(FindPosition, StepsRoundAtBothEnds) {
    FindPosition position;
    EXPECT_EQ(std::tuple(position.current(), position.count()), std::tuple(0U, 0U));
    position.found(3);
    EXPECT_EQ(std::tuple(position.current(), position.count()), std::tuple(1U, 3U));
    std::vector<unsigned> seen;
    // Four steps from 1 of 3 go once past the end: 2, 3, round to 1, then 2.
    for (int i = 0; i < 4; ++i) {
        position.next();
        seen.push_back(position.current());
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{2, 3, 1, 2}));
    seen.clear();
    // Continues from 2, where the loop above stopped: back to 1, round to 3, then 2.
    for (int i = 0; i < 3; ++i) {
        position.previous();
        seen.push_back(position.current());
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 3, 2}));
}

TEST(FindPosition, NoMatches) {
    FindPosition position;
    // The search first succeeds so that not_found has a count and a position to clear.
    position.found(4);
    position.not_found();
    // With no matches a step must stay at 0. The values are unsigned, so a plain decrement from 0
    // would wrap to a huge number, and a remainder by a count of 0 would be undefined.
    position.next();
    position.previous();
    EXPECT_EQ(std::tuple(position.current(), position.count()), std::tuple(0U, 0U));
    // A search that reports zero matches must leave the same state as not_found, not position 1 of
    // 0.
    position.found(0);
    position.next();
    EXPECT_EQ(std::tuple(position.current(), position.count()), std::tuple(0U, 0U));
    // The object is usable again after an empty result, and a single match is its own neighbour in
    // both directions.
    position.found(1);
    position.next();
    position.previous();
    EXPECT_EQ(std::tuple(position.current(), position.count()), std::tuple(1U, 1U));
}

} // namespace
} // namespace korvid::shell
