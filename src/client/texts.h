// The texts the start-up sequence, the start-up hook and the decision hooks print, spelled exactly as
// users and scripts see them. Other modules keep the texts they report beside their code: the shell
// backends in shell/gtk/gtk_texts.h and shell/win32/win32_texts.h, the script bridge in shell/bridge.h.
#pragma once

#include <string_view>

namespace korvid::client::texts {

// Start-up failures (each followed by ": " and the cause where a cause exists).
inline constexpr std::string_view thread_spawn_failed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view start_failed = "Failed to start Korvid";
inline constexpr std::string_view setup_failed = "Failed to setup app: ";
inline constexpr std::string_view setup_hook_failed = "error encountered during setup hook: ";
// The configuration constructor's own report: "thread '<name>' failed: <what>", then the line below.
inline constexpr std::string_view thread_failed_prefix = "thread '";
inline constexpr std::string_view thread_failed_infix = "' failed: ";
inline constexpr std::string_view config_creation_failed =
    "the generated configuration failed during its creation";
inline constexpr std::string_view unknown_failure = "unknown failure";

// Failed hand-offs from the decision hooks (followed by the hand-off's error text and a line feed).
inline constexpr std::string_view open_external_url_failed = "Failed to open external URL: ";
inline constexpr std::string_view open_external_popup_failed = "Failed to open external popup: ";

// Development mode.
inline constexpr std::string_view devmode_switch = "--devmode";
inline constexpr std::string_view dev_user_agent_tag = " KorvidDev";
inline constexpr std::string_view start_url_scheme = "https://";
inline constexpr std::string_view start_url_path = "/login";

// The name the configuration thread carries (at most 15 bytes: Linux's limit for thread names).
inline constexpr char config_thread_name[] = "korvid-config";
static_assert(sizeof config_thread_name <= 16);

} // namespace korvid::client::texts
