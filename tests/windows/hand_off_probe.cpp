// A small entry point into the hand-off, for the test that runs it under Wine: hands its one argument
// (UTF-8) to the URL opener on a single-threaded COM apartment, as the shell's event-loop thread does,
// and prints "ok" or "error: " and the error's text.
#include "opener/opener.h"

// clang-format off
#include <windows.h> // first: the other system headers build on it
#include <objbase.h>
// clang-format on

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: hand_off_probe <address>\n", stderr);
        return 2;
    }
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto error = korvid::opener::Opener().open_url(argv[1]);
    if (error) {
        std::printf("error: %s\n", error->message.c_str());
    } else {
        std::puts("ok");
    }
    std::fflush(stdout);
    return error ? 1 : 0;
}
