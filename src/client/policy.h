// The link and popup hooks: the navigation rule's verdicts (policy/navigation.h) carried out, with the
// hand-offs to the operating system's default handler and their failure reports. Pure decisions; the
// hand-off and the standard-error writer are injected, and make_*_hook wires them to the URL opener and
// the process's standard error.
#pragma once

#include "base/result.h"
#include "policy/navigation.h"
#include "shell/shell.h"
#include "shell/window.h"
#include "url/url.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvid::client {

// Gives an address (a URL's serialisation) to the default handler; an Error carries the failure text.
using HandOff = std::function<std::optional<Error>(std::string_view url)>;
// Writes one complete line (line feed included) to standard error; must not fail.
using ErrorWriter = std::function<void(std::string_view line)>;

// The rule's verdict for `facts`; when it is `hand_off`, the address has been handed off first, and a
// failed hand-off writes "Failed to open external URL: <text>\n". The window's own navigations follow
// the window's table: HTTPS on the service host is shown (the host compared byte for byte; port,
// credentials, path, query and fragment play no part), every other address is refused, and handed off
// first when its scheme is external.
[[nodiscard]] policy::Verdict decide_navigation(const policy::Facts& facts, const policy::Rule& rule,
                                                const HandOff& hand_off,
                                                const ErrorWriter& write_error) noexcept;

// Always denies; hands external addresses off first (the service host's too), and a failed hand-off
// writes "Failed to open external popup: <text>\n". Takes the URL and the features over and releases
// both before it returns.
[[nodiscard]] shell::PopupAnswer decide_popup(url::Url url, shell::WindowFeatures features,
                                              const HandOff& hand_off,
                                              const ErrorWriter& write_error) noexcept;

// The hooks the start-up hook attaches: they own their state and reach the URL opener through the
// application handle.
[[nodiscard]] shell::NavigationHook make_navigation_hook(shell::AppHandle app, policy::Rule rule);
[[nodiscard]] shell::PopupHook make_popup_hook(shell::AppHandle app);

} // namespace korvid::client
