// The one road from an engine's navigation and new-window events to the program's hooks. Every backend
// (GTK, Win32, headless) hands the engine's raw address here and only translates the answer back into
// its engine's terms, so reading, parsing, asking and failing closed are written once.
#pragma once

#include "shell/window.h"

#include <optional>
#include <string_view>

namespace korvid::shell {

// What is known of a navigation besides its address.
struct NavigationContext {
    policy::Whose whose = policy::Whose::window;
    policy::Kind kind = policy::Kind::other;
    bool user_action = false;
    policy::Stage stage = policy::Stage::start;
};

// Decides a navigation the engine asks about. `address` is the engine's address text (UTF-8), or nullopt
// when the engine's address could not be read. Without a hook every navigation is shown. Fails closed:
// an address that can't be read or parsed, or a hook that throws, is refused and nothing is handed off.
[[nodiscard]] policy::Verdict decide_navigation(const NavigationHook& hook,
                                                std::optional<std::string_view> address,
                                                const NavigationContext& context) noexcept;

// Decides a page's request for a new window. An empty address is a window opened without one, which
// shows about:blank. The answer is the hook's (the engine's own default, `allow`, without a hook); an
// address that can't be read or parsed, or a hook that throws, is denied without asking further.
[[nodiscard]] PopupAnswer decide_new_window(const PopupHook& hook, std::optional<std::string_view> address,
                                            WindowFeatures features) noexcept;

} // namespace korvid::shell
