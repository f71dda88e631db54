// Every path on the local content origin yields the embedded page.
#include "shell/local_content.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compared byte for byte, final newline included, so a change to the embedded page has to be made
// here too.
const std::string page = "<!doctype html><html><body></body></html>\n";

TEST(LocalContent, EveryPathYieldsTheEmbeddedPage) {
    const std::string paths[] = {
        "",
        "/",
        "index.html",
        "/index.html",
        "/index.html/",
        "index",
        "/index",
        "/about",
        "/about/",
        "/a/b/c/d/e/f/g/h",
        "/a/b/c/d/e/f/g/h/",
        "/deep/path/page.html",
        "/style.css",
        "/app.js",
        "//",
        "/..",
        "/../../etc/passwd",
        "/%2e%2e/",
        "/space here",
        "/caf\xc3\xa9",
    };
    // One set of assets serves the whole list, so an earlier lookup must leave later ones
    // unaffected.
    auto assets = korvid::config::prepare_assets();
    for (const auto& path : paths) {
        auto content = korvid::shell::lookup_local_content(assets, path);
        // Fatal, because the checks below dereference the result; the first path without content
        // ends the test.
        ASSERT_TRUE(content) << path;
        EXPECT_EQ(content->bytes, page) << path;
        // The key names the asset found, not the path asked for: "/style.css" gives "/index.html",
        // and its type is text/html whatever the extension.
        EXPECT_EQ(content->key, "/index.html") << path;
        EXPECT_EQ(content->mime_type, "text/html") << path;
    }
}

TEST(LocalContent, ExactMatchesAndFallbacksFollowTheLookupOrder) {
    // Only keys are compared in this test, so the two pages just need some bytes to point at.
    static const char about_page[] = "about";
    static const char docs_index[] = "docs";
    // The prepared assets already hold "/index.html", which the last case falls back to.
    korvid::config::EmbeddedAssets assets = korvid::config::prepare_assets();
    assets.entries.push_back({"/about.html", about_page});
    assets.entries.push_back({"/docs/index.html", docs_index});
    struct Case {
        std::string path;
        std::string key;
    };
    const Case cases[] = {
        {"/about", "/about.html"},      // with ".html" appended
        {"/about/", "/about.html"},     // trailing "/" dropped first
        {"about.html", "/about.html"},  // unchanged
        {"/docs", "/docs/index.html"},  // with "/index.html" appended
        {"/docs/", "/docs/index.html"}, // trailing "/" dropped, then "/index.html"
        {"/missing", "/index.html"},    // the final fallback
    };
    for (const auto& c : cases) {
        auto content = korvid::shell::lookup_local_content(assets, c.path);
        ASSERT_TRUE(content) << c.path;
        EXPECT_EQ(content->key, c.key) << c.path;
    }
}

TEST(LocalContent, NothingWithoutTheFallbackPage) {
    // Without entries even the last fallback finds nothing, and the lookup answers with an empty
    // result.
    korvid::config::EmbeddedAssets empty;
    EXPECT_FALSE(korvid::shell::lookup_local_content(empty, "/index.html"));
}

} // namespace
