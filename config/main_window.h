// The main window record: the program's only window, exactly as the configuration compiles it, and the
// user-agent strings it announces.
#pragma once

#include "config/window_record.h"

#include <string_view>

namespace korvid::config {

// The user agent of the main window record on Windows; the Linux build announces its own platform in
// the same shape.
inline constexpr std::string_view windows_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 KorvidApp/windows";
inline constexpr std::string_view linux_user_agent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 KorvidApp/linux";
// The user agent compiled into the main window record of this build.
[[nodiscard]] std::string_view platform_user_agent() noexcept;

// The record: it asks the shell to build nothing by itself (`create` is false); the start-up hook
// builds the window from a copy. Allocates, so it may throw std::bad_alloc.
[[nodiscard]] WindowRecord main_window_record();

} // namespace korvid::config
