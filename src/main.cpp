// Process entry. Everything the program does starts in the start-up sequence.
#include "client/startup.h"

#include <csignal>

int main() {
#ifdef SIGPIPE
    // Standard error may be a pipe whose reader has gone: a report that can't be written must never
    // end the process, so writes fail with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return korvid::client::start();
}
