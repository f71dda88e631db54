/*
 * Appends one event line to a file named by the environment, opening and closing it on each call;
 * a failure to open or write is dropped silently.
 */
#include "shell/testing/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace korvid::testing {

void record_event(std::string_view line) {
    const char* path = std::getenv("KORVID_HEADLESS_RECORD");
    if (path == nullptr || *path == '\0') {
        return;
    }
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    std::string text(line);
    text += '\n';
    [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

} // namespace korvid::testing
