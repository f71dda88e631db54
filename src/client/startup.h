// The start-up sequence: assembles the shell, builds the configuration record on its own thread, and
// hands the main thread to the shell's event loop.
#pragma once

namespace korvid::client {

// The exit status after any failure during start.
inline constexpr int fatal_exit_status = 101;

// Runs the client. Returns only after a start-up failure, having written its one report to standard
// error, with fatal_exit_status; a run that reaches its end leaves the process with status 0 from
// inside the shell.
[[nodiscard]] int start() noexcept;

} // namespace korvid::client
