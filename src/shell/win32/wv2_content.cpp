// What the web view's pages get from the client: the page scripts and the script bridge in every
// document, and the embedded local content served on its own origin.
#include "shell/bridge.h"
#include "shell/bridge_message.h"
#include "shell/local_content.h"
#include "shell/page_scripts.h"
#include "shell/win32/win32_texts.h"
#include "shell/win32/wv2_webview.h"

#include <shlwapi.h>

#include <iterator>
#include <string>

namespace korvid::shell::win32 {
namespace {

// The path part of a request on the local content origin: no query, no fragment.
std::string local_path(std::string_view uri) {
    // The caller must have checked that the address starts with the origin: remove_prefix on a
    // shorter view is undefined behaviour. The origin followed by "/a/b.html?x=1#top" leaves
    // "/a/b.html?x=1#top" here and "/a/b.html" after the cut below.
    uri.remove_prefix(texts::local_content_origin.size());
    auto end = uri.find_first_of("?#");
    // With neither a query nor a fragment, end is npos and substr takes the whole rest. Escapes
    // such as %20 are passed on undecoded.
    return std::string(uri.substr(0, end));
}

} // namespace

using namespace wv2;

// Returns nullopt on success, or the first failing call's error. The message handler keeps a
// pointer into config, so config must outlive the registered handler.
std::optional<Error> Webview::attach_bridge_and_page_scripts(const config::Config& config) {
    // The page scripts go into every document before its own scripts run. Their ids are not needed:
    // they are never removed.
    for (std::string_view script : page_scripts()) {
        std::wstring text = to_wide(script);
        // The completion handler accepts whatever the engine reports, so the HRESULT of the call
        // itself is what decides success here.
        auto added =
            Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>::make(
                [](HRESULT, LPCWSTR) { return S_OK; });
        // A null handler means its allocation failed; mapping that to E_OUTOFMEMORY sends both
        // failures through the one check below.
        HRESULT hr = added ? m_webview->lpVtbl->AddScriptToExecuteOnDocumentCreated(m_webview.get(),
                                                                                    text.c_str(), added.get())
                           : E_OUTOFMEMORY;
        if (FAILED(hr)) {
            return creation_error(hr);
        }
    }

    // Bridge requests arrive as text messages; each gets its refusal back as a JSON message.
    const config::GrantTables* grants = &config.app.grants;
    auto handler =
        Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                ICoreWebView2WebMessageReceivedEventArgs*>::make([alive = m_alive,
                                                                  grants](
                                                                     ICoreWebView2* sender,
                                                                     ICoreWebView2WebMessageReceivedEventArgs*
                                                                         args) -> HRESULT {
            // The captured alive flag is shared with the web view, and recover() clears it when
            // the browser process exits. This handler does not capture this; it answers through
            // sender.
            if (!*alive || !args || !sender) {
                return S_OK;
            }
            co_string message;
            // A page may post a value that isn't a string, for which this call fails. Such a
            // message is dropped, and S_OK tells the engine it was dealt with.
            if (FAILED(args->lpVtbl->TryGetWebMessageAsString(args, message.put())) || !message.get()) {
                return S_OK;
            }
            auto request = parse_bridge_request(to_utf8(message.get()));
            // Without a parsed request there is no id to address a reply to, so the page hears
            // nothing.
            if (!request) {
                return S_OK;
            }
            Error refusal = decide_bridge_request(*grants, request->cmd);
            std::wstring reply = to_wide(bridge_error_reply(request->id, refusal.message));
            // The reply carries the request's id, by which the page can match it to its call. The
            // wide text is a named variable so that c_str() stays valid during the call.
            sender->lpVtbl->PostWebMessageAsJson(sender, reply.c_str());
            return S_OK;
        });
    // The token is dropped because nothing here removes the handler again.
    EventRegistrationToken token{};
    HRESULT hr = handler ? m_webview->lpVtbl->add_WebMessageReceived(m_webview.get(), handler.get(), &token)
                         : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        return creation_error(hr);
    }
    return std::nullopt;
}

// As with the bridge, the handler keeps a pointer into config, here to the assets, which must stay
// in place while requests can arrive.
std::optional<Error> Webview::attach_local_content(const config::Config& config) {
    const config::EmbeddedAssets* assets = &config.assets;
    // The engine raises WebResourceRequested just for addresses that match a registered filter;
    // without this call the handler below would stay silent.
    std::wstring filter = to_wide(std::string(texts::local_content_origin) + "/*");
    HRESULT hr = m_webview->lpVtbl->AddWebResourceRequestedFilter(m_webview.get(), filter.c_str(),
                                                                  web_resource_context_all);
    if (FAILED(hr)) {
        return creation_error(hr);
    }
    auto handler = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                           ICoreWebView2WebResourceRequestedEventArgs*>::
        make([this, alive = m_alive, assets](ICoreWebView2*,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            // The flag is tested before m_environment, because reading a member through this is
            // valid only while the web view exists.
            if (!*alive || !args || !m_environment) {
                return S_OK;
            }
            com_ptr<ICoreWebView2WebResourceRequest> request;
            co_string uri;
            if (FAILED(args->lpVtbl->get_Request(args, request.put())) || !request ||
                FAILED(request->lpVtbl->get_Uri(request.get(), uri.put())) || !uri.get()) {
                return S_OK;
            }
            std::string address = to_utf8(uri.get());
            // This check gives local_path its precondition. Returning without a response lets the
            // engine load the address in its ordinary way.
            if (!address.starts_with(texts::local_content_origin)) {
                return S_OK;
            }
            auto content = lookup_local_content(*assets, local_path(address));
            com_ptr<IStream> stream;
            // These defaults are the answer for an unknown path: 404 with a null stream as body
            // and no headers. Found content replaces them together.
            int status = 404;
            const wchar_t* reason = L"Not Found";
            std::wstring headers;
            if (content) {
                // SHCreateMemStream copies the bytes and returns a stream that already holds one
                // reference, so adopt takes that over instead of adding another.
                stream = com_ptr<IStream>::adopt(
                    SHCreateMemStream(reinterpret_cast<const BYTE*>(content->bytes.data()),
                                      static_cast<UINT>(content->bytes.size())));
                status = 200;
                reason = L"OK";
                headers = L"Content-Type: " + to_wide(content->mime_type);
            }
            com_ptr<ICoreWebView2WebResourceResponse> response;
            HRESULT made = m_environment->lpVtbl->CreateWebResourceResponse(
                m_environment.get(), stream.get(), status, reason, headers.c_str(), response.put());
            // If no response could be made, none is set and the engine goes on with the request
            // itself.
            if (SUCCEEDED(made) && response) {
                args->lpVtbl->put_Response(args, response.get());
            }
            return S_OK;
        });
    EventRegistrationToken token{};
    hr = handler ? m_webview->lpVtbl->add_WebResourceRequested(m_webview.get(), handler.get(), &token)
                 : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        return creation_error(hr);
    }
    return std::nullopt;
}

} // namespace korvid::shell::win32
