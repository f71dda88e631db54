// The URL opener: hands an address to the operating system's default handler for it (default browser,
// mail program, telephone/SMS handler). Registered with the shell at start, so the decision hooks can
// always reach it through their application handle.
#pragma once

#include "base/result.h"

#include <optional>
#include <string_view>

namespace korvid::opener {

struct Options {
    // The opener's page script that hands clicks on new-window links to the operating system.
    bool link_click_interception = true;
};

class Opener {
public:
    explicit Opener(Options options = {}) : m_options(options) {}

    [[nodiscard]] const Options& options() const noexcept { return m_options; }

    // Gives `url` (UTF-8 text) to the default handler, with no particular program to open it with.
    // Returns once the operating system has accepted or refused it; never waits for the handler.
    // Implemented per platform: GIO on Linux, ShellExecuteExW on Windows.
    [[nodiscard]] std::optional<Error> open_url(std::string_view url) const;

private:
    Options m_options;
};

} // namespace korvid::opener
