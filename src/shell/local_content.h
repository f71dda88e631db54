// The local content origin: every path resolves to an embedded asset, falling back to the page
// "index.html", so a path that is not on the asset list never fails while that page exists.
#pragma once

#include "config/config.h"

#include <optional>
#include <string_view>

namespace korvid::shell {

struct LocalContent {
    std::string_view key;       // the asset that was served, e.g. "/index.html"
    std::string_view bytes;     // its content (static storage)
    std::string_view mime_type; // from the served asset's extension
};

// `path` is the request path on the local content origin, with or without a leading "/", without query
// or fragment. Absent only when not even "index.html" is embedded.
[[nodiscard]] std::optional<LocalContent> lookup_local_content(const config::EmbeddedAssets& assets,
                                                               std::string_view path);

} // namespace korvid::shell
