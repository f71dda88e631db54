// The table of embedded assets over the bytes embed.cmake compiles in.
#include "config/embedded_assets.h"

#include <cstddef>

namespace korvid::config {

namespace embedded {
extern const unsigned char index_html[];
extern const std::size_t index_html_size;
} // namespace embedded

const EmbeddedAsset* EmbeddedAssets::find(std::string_view key) const noexcept {
    for (const auto& entry : entries) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

EmbeddedAssets prepare_assets() {
    EmbeddedAssets assets;
    assets.entries.push_back(
        EmbeddedAsset{"/index.html", std::string_view(reinterpret_cast<const char*>(embedded::index_html),
                                                      embedded::index_html_size)});
    return assets;
}

} // namespace korvid::config
