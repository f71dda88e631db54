// The local content origin on WebKitGTK: a URI scheme of the shell's own whose every path serves the
// embedded page, as an HTML document with no header of ours.
#include "shell/gtk/gtk_local_content.h"

#include "base/g_ptr.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/local_content.h"

#include <string>

namespace korvid::shell::gtk {
namespace {

void on_local_content_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = *static_cast<const config::EmbeddedAssets*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string origin = std::string(local_content_scheme) + "://" + std::string(local_content_host);
    const std::string_view address = uri != nullptr ? uri : "";
    // Only the one origin exists; another host on the scheme is not ours to serve.
    const bool on_origin =
        address.starts_with(origin) && (address.size() == origin.size() || address[origin.size()] == '/' ||
                                        address[origin.size()] == '?' || address[origin.size()] == '#');
    const char* path = webkit_uri_scheme_request_get_path(request);
    const auto content = on_origin ? lookup_local_content(assets, path != nullptr ? path : "") : std::nullopt;
    if (!content) {
        const std::string text(texts::no_local_content);
        const auto error =
            g_ptr<GError>::adopt(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The bytes are the program's own static storage; the stream only borrows them.
    const auto stream = g_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_data(
        content->bytes.data(), static_cast<gssize>(content->bytes.size()), nullptr));
    const auto response = g_ptr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(content->bytes.size())));
    const std::string type(content->mime_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

void serve_local_content(WebKitWebContext* context, const config::EmbeddedAssets& assets) {
    // A scheme can be registered once per context; every web view of the process shares one.
    constexpr const char* marker = "korvid-local-content";
    if (g_object_get_data(G_OBJECT(context), marker) != nullptr) {
        return;
    }
    auto* table = new config::EmbeddedAssets(assets);
    g_object_set_data_full(G_OBJECT(context), marker, table,
                           [](gpointer p) { delete static_cast<config::EmbeddedAssets*>(p); });
    const std::string scheme(local_content_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_local_content_request, table, nullptr);
}

} // namespace korvid::shell::gtk
