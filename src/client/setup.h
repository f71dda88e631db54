// The start-up hook: decides the mode from the command line, chooses the service host, builds the one
// window from a copy of the main window record and attaches the link and popup hooks.
#pragma once

#include "base/result.h"
#include "config/config.h"
#include "shell/shell.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::client {

enum class Mode { normal, development };

// Development mode when any argument, the program path included, is exactly "--devmode" (whole
// argument, case-sensitive, byte for byte). Arguments that are not valid UTF-8 simply never match.
[[nodiscard]] Mode mode_from_arguments(const std::vector<std::string>& arguments) noexcept;

// The production service host in normal mode, the development service host in development mode.
[[nodiscard]] std::string_view service_host_for(Mode mode) noexcept;

// The development adjustments, in order, on a copy of a record: the start URL becomes
// "https://" + `development_host` + "/login" (a parser failure is returned as the error), then
// " KorvidDev" is appended to the user agent when there is one.
[[nodiscard]] std::optional<Error> apply_development_mode(config::WindowRecord& copy,
                                                          std::string_view development_host);

// The hook itself, as set on the shell's builder. Every failure comes back as an Error for the start-up
// sequence to report; nothing of what it prepared survives a failure.
[[nodiscard]] std::optional<Error> setup_hook(shell::App& app);

} // namespace korvid::client
