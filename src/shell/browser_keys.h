// The browser keys and mouse buttons a Windows user gets from the engine there (reload, history, find,
// print, undo and redo), as one table that a backend without them consults. Keys reach this table
// after the page has had them and left them unhandled, except the few taken before the page (below)
// and those pressed in the find bar.
#pragma once

#include <cstdint>

namespace korvid::shell {

enum class BrowserCommand {
    none,
    reload,
    reload_bypass_cache,
    back,
    forward,
    find,
    find_next,
    find_previous,
    close_find,
    print,
    undo,
    redo,
};

// The keys of the table; every other key is `other`. Letters are the unshifted letter whatever the
// keyboard layout's shift state.
enum class Key { other, f3, f5, r, f, p, z, y, left, right, enter, escape };

enum class Modifiers : std::uint8_t { none = 0, control = 1, shift = 2, alt = 4, super = 8 };
[[nodiscard]] constexpr Modifiers operator|(Modifiers a, Modifiers b) noexcept {
    return static_cast<Modifiers>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

// Where the key was pressed: in the page, or in the find bar's own field (which sees Enter and Escape
// first, as a text field does).
enum class KeyTarget { page, find_field };

struct KeyContext {
    KeyTarget target = KeyTarget::page;
    bool find_bar_open = false;
};

// The command for a key with exactly these modifiers, or none. Zoom and developer-tools keys are not in
// the table: they stay dead.
[[nodiscard]] BrowserCommand browser_command(Key key, Modifiers modifiers, KeyContext context) noexcept;

// Keys the window takes before the page sees them. WebKitGTK's web process answers every Alt+arrow as
// handled (it scrolls), so the history keys would never come back to the window otherwise.
[[nodiscard]] bool taken_before_page(Key key, Modifiers modifiers) noexcept;

// The mouse's back and forward buttons (X11 buttons 8 and 9); none for every other button.
[[nodiscard]] BrowserCommand browser_command_for_button(unsigned button) noexcept;

// The find bar's position in the matches of the text searched for: which match is shown ("2 of 5"),
// stepping round at either end as the engine's search wraps around.
class FindPosition {
public:
    // A new search found `count` matches and shows the first one it met.
    void found(unsigned count) noexcept;
    void not_found() noexcept { m_count = m_current = 0; }
    void next() noexcept;
    void previous() noexcept;
    [[nodiscard]] unsigned count() const noexcept { return m_count; }
    // 1-based; 0 when there is no match.
    [[nodiscard]] unsigned current() const noexcept { return m_current; }

private:
    unsigned m_count = 0;
    unsigned m_current = 0;
};

} // namespace korvid::shell
