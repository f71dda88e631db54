// The browser key table: which key with which modifiers is which command, where it was pressed.
#include "shell/browser_keys.h"

#include <array>

namespace korvid::shell {
namespace {

using enum Modifiers;

struct Binding {
    Key key;
    Modifiers modifiers;
    BrowserCommand command;
};

// The keys a page may have first: they act only when the page left them unhandled.
constexpr std::array page_keys{
    Binding{Key::f5, none, BrowserCommand::reload},
    Binding{Key::r, control, BrowserCommand::reload},
    Binding{Key::f5, control, BrowserCommand::reload_bypass_cache},
    Binding{Key::r, control | shift, BrowserCommand::reload_bypass_cache},
    Binding{Key::f5, shift, BrowserCommand::reload_bypass_cache},
    Binding{Key::left, alt, BrowserCommand::back},
    Binding{Key::right, alt, BrowserCommand::forward},
    Binding{Key::f, control, BrowserCommand::find},
    Binding{Key::p, control, BrowserCommand::print},
    Binding{Key::z, control, BrowserCommand::undo},
    Binding{Key::z, control | shift, BrowserCommand::redo},
    Binding{Key::y, control, BrowserCommand::redo},
};

// Keys that belong to the find bar: wherever the focus is, only while the bar is open.
constexpr std::array find_bar_keys{
    Binding{Key::f3, none, BrowserCommand::find_next},
    Binding{Key::f3, shift, BrowserCommand::find_previous},
    Binding{Key::escape, none, BrowserCommand::close_find},
};

// Keys of the find bar's field alone: there Enter steps through the matches instead of submitting.
constexpr std::array find_field_keys{
    Binding{Key::enter, none, BrowserCommand::find_next},
    Binding{Key::enter, shift, BrowserCommand::find_previous},
};

template <std::size_t N>
BrowserCommand look_up(const std::array<Binding, N>& table, Key key, Modifiers modifiers) {
    for (const auto& binding : table) {
        if (binding.key == key && binding.modifiers == modifiers) {
            return binding.command;
        }
    }
    return BrowserCommand::none;
}

} // namespace

BrowserCommand browser_command(Key key, Modifiers modifiers, KeyContext context) noexcept {
    if (context.find_bar_open) {
        if (auto command = look_up(find_bar_keys, key, modifiers); command != BrowserCommand::none) {
            return command;
        }
        if (context.target == KeyTarget::find_field) {
            if (auto command = look_up(find_field_keys, key, modifiers); command != BrowserCommand::none) {
                return command;
            }
        }
    }
    auto command = look_up(page_keys, key, modifiers);
    // Undo and redo in the find bar's field are the field's own.
    if (context.target == KeyTarget::find_field &&
        (command == BrowserCommand::undo || command == BrowserCommand::redo)) {
        return BrowserCommand::none;
    }
    return command;
}

bool taken_before_page(Key key, Modifiers modifiers) noexcept {
    return modifiers == alt && (key == Key::left || key == Key::right);
}

BrowserCommand browser_command_for_button(unsigned button) noexcept {
    switch (button) {
    case 8:
        return BrowserCommand::back;
    case 9:
        return BrowserCommand::forward;
    default:
        return BrowserCommand::none;
    }
}

void FindPosition::found(unsigned count) noexcept {
    m_count = count;
    m_current = count == 0 ? 0 : 1;
}

void FindPosition::next() noexcept {
    if (m_count != 0) {
        m_current = m_current % m_count + 1;
    }
}

void FindPosition::previous() noexcept {
    if (m_count != 0) {
        m_current = m_current <= 1 ? m_count : m_current - 1;
    }
}

} // namespace korvid::shell
