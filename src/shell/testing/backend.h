// The headless test backend of the shell: no window and no engine. It records what the program asks of
// the shell, and plays navigations and popup requests through the hooks the program attached, so the
// start-up sequence, the start-up hook and the policy are tested as the real program runs them.
//
// Driven by the environment when the program runs (see headless.cpp for the full list):
//   KORVID_HEADLESS_RECORD=<file>          append one line per event to <file>
//   KORVID_HEADLESS_SCRIPT=<file>          lines "navigate <address>" / "popup <address>", played in order
//   KORVID_HEADLESS_FAIL_ASSEMBLY=<text>   the shell's assembly fails with <text>
//   KORVID_HEADLESS_FAIL_BUILD=<text>      building the window fails with <text>
//   KORVID_HEADLESS_OPEN_FAILURES=<lines>  "<address> <error text>" per line: those hand-offs fail
//   KORVID_HEADLESS_FAIL_CONFIG=1          the configuration thread's allocations throw std::bad_alloc
//                                          (fail_allocation.cpp, linked into korvid-headless only)
// With libkorvid_test_preload.so in LD_PRELOAD (fail_thread_create.c):
//   KORVID_TEST_THREAD_LOG=<file>          logs the stack size of every pthread_create
//   KORVID_TEST_THREAD_CREATE_ERROR=<n>    pthread_create fails with error number <n>
// After the script the window is "closed": the process ends with status 0.
#pragma once

#include "base/result.h"
#include "shell/window.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::shell {

struct Backend {
    std::vector<std::string> arguments;
    std::optional<Error> build_failure;

    struct Built {
        WindowDescription window;
        WebviewDescription webview;
    };
    std::vector<Built> built; // one entry per successful build, in order
};

} // namespace korvid::shell
