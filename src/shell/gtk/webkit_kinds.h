// The WebKit boxed types the GTK shell owns, as kinds of g_ptr (g_ptr.h). Kept apart from g_ptr.h because
// WebKit's user-interface header cannot be included in the web processes' module.
#pragma once

#include "base/g_ptr.h"

#include <webkit/webkit.h>

namespace korvid {

template <>
struct g_kind<WebKitUserScript> {
    static void release(WebKitUserScript* handle) noexcept { webkit_user_script_unref(handle); }
    static WebKitUserScript* share(WebKitUserScript* handle) noexcept {
        return webkit_user_script_ref(handle);
    }
};
template <>
struct g_kind<WebKitNetworkProxySettings> {
    static void release(WebKitNetworkProxySettings* handle) noexcept {
        webkit_network_proxy_settings_free(handle);
    }
};

} // namespace korvid
