/*
 * Resolves a request path by trying a fixed list of asset keys and serving the first one embedded.
 * The MIME type then follows from the matched key.
 */
#include "shell/local_content.h"

#include <string>

namespace korvid::shell {
namespace {

std::string_view mime_type_for(std::string_view key) {
    struct Entry {
        std::string_view extension, type;
    };
    static constexpr Entry types[] = {
        {".html", "text/html"},        {".htm", "text/html"},  {".js", "text/javascript"},
        {".mjs", "text/javascript"},   {".css", "text/css"},   {".json", "application/json"},
        {".svg", "image/svg+xml"},     {".png", "image/png"},  {".ico", "image/vnd.microsoft.icon"},
        {".wasm", "application/wasm"}, {".txt", "text/plain"},
    };
    for (const auto& entry : types) {
        // The comparison is case-sensitive: a key ending in ".PNG" gets the generic type.
        if (key.ends_with(entry.extension)) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

// Asset keys are absolute ("/index.html"); request paths may come with or without the leading "/".
std::string asset_key(std::string_view path) {
    if (path.starts_with('/')) {
        return std::string(path);
    }
    return "/" + std::string(path);
}

} // namespace

std::optional<LocalContent> lookup_local_content(const config::EmbeddedAssets& assets,
                                                 std::string_view path) {
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string base = path.empty() ? std::string("index.html") : std::string(path);
    // Order decides which asset wins: "/docs/" tries "/docs", "/docs.html", "/docs/index.html",
    // then "/index.html". For "/" the base is already "index.html".
    const std::string candidates[] = {base, base + ".html", base + "/index.html", "index.html"};
    for (const auto& candidate : candidates) {
        std::string key = asset_key(candidate);
        if (const auto* asset = assets.find(key)) {
            // Uses the asset's own key, not the local `key`, which dies with this iteration.
            // "/docs" served from "/docs.html" is thus typed text/html.
            return LocalContent{asset->key, asset->bytes, mime_type_for(asset->key)};
        }
    }
    return std::nullopt;
}

} // namespace korvid::shell
