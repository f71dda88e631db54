// The local content origin of a GTK web context: a URI scheme of the shell's own serving the embedded
// assets.
#pragma once

#include "config/embedded_assets.h"

#include <webkit/webkit.h>

#include <string_view>

namespace korvid::shell::gtk {

// The scheme and host of the local content origin ("korvid://localhost/...").
inline constexpr std::string_view local_content_scheme = "korvid";
inline constexpr std::string_view local_content_host = "localhost";

// Serves `assets` on the local content origin of `context` (once per context). Nothing navigates there
// by itself: the navigation hook refuses the scheme.
void serve_local_content(WebKitWebContext* context, const config::EmbeddedAssets& assets);

} // namespace korvid::shell::gtk
