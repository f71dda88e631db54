// Loads the default window icon the way the shell does at start, from this program's own resources
// (the client's resource script is compiled in), and writes "<width> <height>\n" followed by the RGBA
// pixels to the file named by its argument.
#include "shell/win32/win32_backend.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_icon_probe <output file>\n", stderr);
        return 2;
    }
    auto icon = korvid::shell::win32::load_default_window_icon();
    if (!icon) {
        std::fputs("no default window icon\n", stderr);
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        return 3;
    }
    std::fprintf(out, "%u %u\n", icon->width, icon->height);
    std::fwrite(icon->rgba.data(), 1, icon->rgba.size(), out);
    return std::fclose(out) == 0 ? 0 : 3;
}
