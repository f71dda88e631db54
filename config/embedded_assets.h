// The embedded local content: the page files compiled into the program, by key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvid::config {

struct EmbeddedAsset {
    std::string key;        // "/index.html"
    std::string_view bytes; // static storage, compiled into the program
};
struct EmbeddedAssets {
    std::vector<EmbeddedAsset> entries;
    // The asset stored under exactly `key`, or null.
    [[nodiscard]] const EmbeddedAsset* find(std::string_view key) const noexcept;
};
// The table of the embedded local content, prepared on the main thread before the record is built.
[[nodiscard]] EmbeddedAssets prepare_assets();

} // namespace korvid::config
