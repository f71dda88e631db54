// The web view's decision hooks: every navigation the engine starts, every new-window request, and the
// engine's own questions, answered by the navigation and popup hooks.
#include "shell/engine_events.h"
#include "shell/win32/win32_texts.h"
#include "shell/win32/wv2_webview.h"
#include "url/url.h"

#include <string>

namespace korvid::shell::win32 {

using namespace wv2;

// Each handler is registered only when the description has the matching callback; otherwise the
// engine's default behaviour stands. Both registrations write to the same token, which works
// because neither handler is removed through it.
std::optional<Error> Webview::attach_hooks() {
    EventRegistrationToken token{};
    if (m_description.on_navigation) {
        auto handler = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                               ICoreWebView2NavigationStartingEventArgs*>::
            make([this, alive = m_alive](ICoreWebView2*,
                                         ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                // The flag comes first because the rest of the handler reads m_description through
                // this, which may be gone once the flag is false.
                if (!*alive || !args) {
                    return S_OK;
                }
                // Cancelled first: if anything below throws, the navigation stays cancelled.
                args->lpVtbl->put_Cancel(args, TRUE);
                co_string uri;
                // The address stays empty when the engine can't supply it. The hook is still
                // asked, so decide_navigation has to settle that case too.
                std::optional<std::string> address;
                if (SUCCEEDED(args->lpVtbl->get_Uri(args, uri.put())) && uri.get()) {
                    address = to_utf8(uri.get());
                }
                // The engine reports only the window's own navigations here; frames' are not reported.
                BOOL user = FALSE;
                BOOL redirected = FALSE;
                // A getter that fails counts as "no": an unknown origin is not taken for a user
                // action, and an unknown redirect is reported as Kind::other.
                const bool user_action = SUCCEEDED(args->lpVtbl->get_IsUserInitiated(args, &user)) && user;
                const bool redirect =
                    SUCCEEDED(args->lpVtbl->get_IsRedirected(args, &redirected)) && redirected;
                // A redirected navigation raises this event again for its new address. A link from
                // A that redirects to B is therefore decided twice: A as Kind::other, then B as
                // Kind::redirect.
                const NavigationContext context{policy::Whose::window,
                                                redirect ? policy::Kind::redirect : policy::Kind::other,
                                                user_action, policy::Stage::start};
                // The cancellation is lifted for Verdict::show alone; with another verdict the
                // TRUE set above stands. The decision is made before the handler returns, as no
                // deferral is taken.
                if (decide_navigation(m_description.on_navigation, address, context) ==
                    policy::Verdict::show) {
                    args->lpVtbl->put_Cancel(args, FALSE);
                }
                return S_OK;
            });
        HRESULT hr = handler
                         ? m_webview->lpVtbl->add_NavigationStarting(m_webview.get(), handler.get(), &token)
                         : E_OUTOFMEMORY;
        if (FAILED(hr)) {
            return creation_error(hr);
        }
    }
    if (m_description.on_new_window) {
        auto handler = Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2NewWindowRequestedEventArgs*>::
            make([this, alive = m_alive](ICoreWebView2*,
                                         ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                // With the web view gone or no arguments there is nothing to decide, and Handled
                // keeps the engine's own value.
                if (!*alive || !args) {
                    return S_OK;
                }
                // Handled (no window) first: if anything below throws, no window opens.
                args->lpVtbl->put_Handled(args, TRUE);
                co_string uri;
                // As for navigations, an unreadable address reaches the hook as an empty optional,
                // not as an empty string.
                std::optional<std::string> address;
                if (SUCCEEDED(args->lpVtbl->get_Uri(args, uri.put())) && uri.get()) {
                    address = to_utf8(uri.get());
                }
                // Position and size are separate: a request for width=400,height=300 alone sets
                // width to 400 and height to 300 and leaves x and y as they were constructed.
                WindowFeatures features;
                com_ptr<ICoreWebView2WindowFeatures> engine_features;
                if (SUCCEEDED(args->lpVtbl->get_WindowFeatures(args, engine_features.put())) &&
                    engine_features) {
                    auto* f = engine_features.get();
                    BOOL has = FALSE;
                    UINT32 a = 0, b = 0;
                    // Both coordinates must be read before either is stored, so a half-known
                    // position is not passed on.
                    if (SUCCEEDED(f->lpVtbl->get_HasPosition(f, &has)) && has &&
                        SUCCEEDED(f->lpVtbl->get_Left(f, &a)) && SUCCEEDED(f->lpVtbl->get_Top(f, &b))) {
                        features.x = a;
                        features.y = b;
                    }
                    // has, a and b are reused from the position. A stale value can't slip through:
                    // the getters must succeed, and so overwrite them, before the size is stored.
                    if (SUCCEEDED(f->lpVtbl->get_HasSize(f, &has)) && has &&
                        SUCCEEDED(f->lpVtbl->get_Width(f, &a)) && SUCCEEDED(f->lpVtbl->get_Height(f, &b))) {
                        features.width = a;
                        features.height = b;
                    }
                }
                // Like the navigation decision, this one is made inside the event, while args can
                // still take the answer.
                const PopupAnswer answer = decide_new_window(m_description.on_new_window, address, features);
                // Only "allow" lets the engine open its own window; this shell supplies no windows of
                // its own, so that answer is a denial too.
                if (answer == PopupAnswer::allow) {
                    args->lpVtbl->put_Handled(args, FALSE);
                }
                return S_OK;
            });
        // If this registration fails, the caller gets the error while the navigation handler, if
        // there was one, stays attached.
        HRESULT hr = handler
                         ? m_webview->lpVtbl->add_NewWindowRequested(m_webview.get(), handler.get(), &token)
                         : E_OUTOFMEMORY;
        if (FAILED(hr)) {
            return creation_error(hr);
        }
    }
    return std::nullopt;
}

} // namespace korvid::shell::win32
