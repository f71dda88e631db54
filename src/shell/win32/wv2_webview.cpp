#include "shell/win32/wv2_webview.h"

#include "shell/bridge.h"
#include "shell/bridge_message.h"
#include "shell/engine_events.h"
#include "shell/local_content.h"
#include "shell/page_scripts.h"
#include "shell/win32/win32_drop_target.h"
#include "shell/win32/win32_texts.h"
#include "shell/win32/wv2_options.h"
#include "url/url.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <iterator>
#include <memory>
#include <string>

namespace korvid::shell::win32 {
namespace {

// The buttons of the question about a page that stopped answering.
constexpr int unresponsive_wait_button = 100;
constexpr int unresponsive_reload_button = 101;

using namespace wv2;

static_assert(sizeof(texts::disabled_features) / sizeof(wchar_t) - 1 == 62);
static_assert(sizeof(texts::autoplay_argument) / sizeof(wchar_t) - 1 == 43);

Error creation_error(HRESULT hr) {
    return Error{std::string(texts::create_webview_failed) + hresult_text(hr)};
}

// Waits for an engine completion, dispatching this thread's messages meanwhile (the engine completes
// through them). Fails when the queue delivers the quit message or reports an error.
std::optional<Error> wait_for(const bool& done) {
    MSG message;
    while (!done) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The quit belongs to the loop outside; put it back for it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return Error{std::string(texts::create_webview_failed) +
                         std::string(texts::loop_ended_while_waiting)};
        }
        if (got == -1) {
            return creation_error(HRESULT_FROM_WIN32(GetLastError()));
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return std::nullopt;
}

// Starts an engine call that completes later through a handler of type `CompletedHandler` (IUnknown +
// Invoke(HRESULT, Interface*)) and waits for that completion. `start` makes the call with the handler and
// returns the call's own result. Only the first completion counts; its state is shared with the handler,
// which the engine may still call after a failed wait has ended this function.
template <class CompletedHandler, class Interface, class Start>
Result<com_ptr<Interface>> await_completion(Start start) {
    struct Completion {
        bool done = false;
        HRESULT result = E_PENDING;
        com_ptr<Interface> object;
    };
    auto completion = std::make_shared<Completion>();
    auto handler =
        Handler<CompletedHandler, HRESULT, Interface*>::make([completion](HRESULT hr, Interface* p) {
            if (!completion->done) {
                completion->result = hr;
                completion->object = com_ptr<Interface>::share(p);
                completion->done = true;
            }
            return S_OK;
        });
    if (!handler) {
        return creation_error(E_OUTOFMEMORY);
    }
    if (HRESULT hr = start(handler.get()); FAILED(hr)) {
        return creation_error(hr);
    }
    if (auto error = wait_for(completion->done)) {
        return std::move(*error);
    }
    if (FAILED(completion->result) || !completion->object) {
        return creation_error(FAILED(completion->result) ? completion->result : E_POINTER);
    }
    return std::move(completion->object);
}

// The user's Windows display language as a locale name.
std::wstring user_ui_language() {
    wchar_t name[32] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, 32,
                         LOCALE_ALLOW_NEUTRAL_NAMES) == 0) {
        return {};
    }
    return name;
}

std::wstring start_arguments(const WebviewDescription& description) {
    std::wstring arguments = description.additional_browser_args
                                 ? to_wide(*description.additional_browser_args)
                                 : std::wstring(texts::disabled_features);
    if (description.proxy_url) {
        arguments += texts::proxy_argument;
        arguments += to_wide(description.proxy_url->href());
    }
    // Media may always start without a user gesture.
    arguments += texts::autoplay_argument;
    return arguments;
}

// The path part of a request on the local content origin: no query, no fragment.
std::string local_path(std::string_view uri) {
    uri.remove_prefix(texts::local_content_origin.size());
    auto end = uri.find_first_of("?#");
    return std::string(uri.substr(0, end));
}

} // namespace

Webview::~Webview() {
    close();
}

Result<std::unique_ptr<Webview>> Webview::create(Backend& backend, const config::Config& config,
                                                 std::string label, HWND window, HWND host,
                                                 WebviewDescription description) {
    std::unique_ptr<Webview> webview(new Webview(std::move(description)));
    webview->m_label = std::move(label);
    webview->m_window = window;
    webview->m_host = host;
    if (auto error = webview->build(backend, config)) {
        return std::move(*error);
    }
    return webview;
}

std::optional<Error> Webview::rebuild(Backend& backend, const config::Config& config) {
    // What is left of the old engine is closed first; its handlers see that and stay out of the way.
    close();
    m_closed = false;
    m_alive = std::make_shared<bool>(true);
    return build(backend, config);
}

std::optional<Error> Webview::build(Backend& backend, const config::Config& config) {
    if (auto error = start_engine(backend, config)) {
        return error;
    }
    if (auto error = apply_settings()) {
        return error;
    }
    if (auto error = attach_hooks()) {
        return error;
    }
    attach_recovery();
    if (auto error = attach_bridge_and_page_scripts(config)) {
        return error;
    }
    if (auto error = attach_local_content(config)) {
        return error;
    }
    if (m_description.drag_drop_enabled) {
        take_over_drops(backend);
    }
    fit_to_host();
    m_controller->lpVtbl->put_IsVisible(m_controller.get(), TRUE);
    return navigate_to_start();
}

std::optional<Error> Webview::start_engine(Backend& backend, const config::Config& config) {
    // The engine needs a single-threaded apartment; a thread already initialised either way is accepted.
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // The profile folder comes first: it is made even when the engine turns out to be missing.
    std::optional<std::wstring> profile;
    if (m_description.data_directory) {
        profile = to_wide(*m_description.data_directory);
    } else {
        auto prepared = prepare_profile_folder(config.identifier);
        if (!prepared) {
            return std::move(prepared).error();
        }
        profile = std::move(*prepared);
    }

    if (!backend.engine_available) {
        show_missing_engine_dialog();
        return Error{std::string(texts::runtime_not_found)};
    }

    EnvironmentOptionValues values;
    values.additional_browser_arguments = start_arguments(m_description);
    values.language = user_ui_language();
    values.target_compatible_browser_version = texts::target_browser_version;
    values.are_browser_extensions_enabled = m_description.browser_extensions_enabled;
    values.scroll_bar_style = m_description.scroll_bar_style == config::ScrollBarStyle::fluent_overlay
                                  ? scroll_bar_style_fluent_overlay
                                  : scroll_bar_style_default;
    values.enable_tracking_prevention = true;
    values.release_channels =
        release_channel_stable | release_channel_beta | release_channel_dev | release_channel_canary;
    values.channel_search_kind = channel_search_most_stable;
    values.exclusive_user_data_folder_access = false;
    values.allow_single_sign_on_using_os_primary_account = false;
    values.is_custom_crash_reporting_enabled = false;
    auto options = make_environment_options(std::move(values));
    if (!options) {
        return creation_error(E_OUTOFMEMORY);
    }

    std::wstring folder = profile.value_or(std::wstring{});
    auto environment = await_completion<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                        ICoreWebView2Environment>(
        [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
            return backend.loader.create_environment(nullptr, folder.c_str(), options.get(), done);
        });
    if (!environment) {
        return std::move(environment).error();
    }
    m_environment = std::move(*environment);

    // Controller, in the host child window.
    auto controller =
        await_completion<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller>(
            [this](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
                return m_environment->lpVtbl->CreateCoreWebView2Controller(m_environment.get(), m_host, done);
            });
    if (!controller) {
        return std::move(controller).error();
    }
    m_controller = std::move(*controller);
    HRESULT hr = m_controller->lpVtbl->get_CoreWebView2(m_controller.get(), m_webview.put());
    if (FAILED(hr) || !m_webview) {
        return creation_error(FAILED(hr) ? hr : E_POINTER);
    }
    return std::nullopt;
}

std::optional<Error> Webview::apply_settings() {
    com_ptr<ICoreWebView2Settings> settings;
    HRESULT hr = m_webview->lpVtbl->get_Settings(m_webview.get(), settings.put());
    if (FAILED(hr) || !settings) {
        return creation_error(FAILED(hr) ? hr : E_POINTER);
    }
    const auto& d = m_description;
    auto* s = settings.get();
    const ICoreWebView2Settings::Vtbl* v = s->lpVtbl;
    for (HRESULT step : {
             v->put_IsScriptEnabled(s, d.javascript_disabled ? FALSE : TRUE),
             v->put_IsStatusBarEnabled(s, FALSE),
             // Developer tools are never switched on, whatever the description holds.
             v->put_AreDevToolsEnabled(s, FALSE),
             v->put_AreDefaultContextMenusEnabled(s, TRUE),
             v->put_IsZoomControlEnabled(s, d.zoom_hotkeys_enabled ? TRUE : FALSE),
         }) {
        if (FAILED(step)) {
            return creation_error(step);
        }
    }

    // Later settings live on later interface versions; an engine without them keeps its defaults.
    if (d.user_agent) {
        if (auto s2 = settings.query<ICoreWebView2Settings2>()) {
            std::wstring user_agent = to_wide(*d.user_agent);
            if (hr = s2->lpVtbl->put_UserAgent(s2.get(), user_agent.c_str()); FAILED(hr)) {
                return creation_error(hr);
            }
        }
    }
    if (auto s4 = settings.query<ICoreWebView2Settings4>()) {
        s4->lpVtbl->put_IsGeneralAutofillEnabled(s4.get(), d.general_autofill_enabled ? TRUE : FALSE);
    }
    if (auto s5 = settings.query<ICoreWebView2Settings5>()) {
        s5->lpVtbl->put_IsPinchZoomEnabled(s5.get(), d.zoom_hotkeys_enabled ? TRUE : FALSE);
    }
    if (auto s6 = settings.query<ICoreWebView2Settings6>()) {
        s6->lpVtbl->put_IsSwipeNavigationEnabled(s6.get(), FALSE);
    }
    if (auto s9 = settings.query<ICoreWebView2Settings9>()) {
        s9->lpVtbl->put_IsNonClientRegionSupportEnabled(s9.get(), TRUE);
    }
    return std::nullopt;
}

std::optional<Error> Webview::attach_hooks() {
    EventRegistrationToken token{};
    if (m_description.on_navigation) {
        auto handler = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                               ICoreWebView2NavigationStartingEventArgs*>::
            make([this, alive = m_alive](ICoreWebView2*,
                                         ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                if (!*alive || !args) {
                    return S_OK;
                }
                // Cancelled first: if anything below throws, the navigation stays cancelled.
                args->lpVtbl->put_Cancel(args, TRUE);
                co_string uri;
                std::optional<std::string> address;
                if (SUCCEEDED(args->lpVtbl->get_Uri(args, uri.put())) && uri.get()) {
                    address = to_utf8(uri.get());
                }
                // The engine reports only the window's own navigations here; frames' are not reported.
                BOOL user = FALSE;
                BOOL redirected = FALSE;
                const bool user_action = SUCCEEDED(args->lpVtbl->get_IsUserInitiated(args, &user)) && user;
                const bool redirect =
                    SUCCEEDED(args->lpVtbl->get_IsRedirected(args, &redirected)) && redirected;
                const NavigationContext context{policy::Whose::window,
                                                redirect ? policy::Kind::redirect : policy::Kind::other,
                                                user_action, policy::Stage::start};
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
                if (!*alive || !args) {
                    return S_OK;
                }
                // Handled (no window) first: if anything below throws, no window opens.
                args->lpVtbl->put_Handled(args, TRUE);
                co_string uri;
                std::optional<std::string> address;
                if (SUCCEEDED(args->lpVtbl->get_Uri(args, uri.put())) && uri.get()) {
                    address = to_utf8(uri.get());
                }
                WindowFeatures features;
                com_ptr<ICoreWebView2WindowFeatures> engine_features;
                if (SUCCEEDED(args->lpVtbl->get_WindowFeatures(args, engine_features.put())) &&
                    engine_features) {
                    auto* f = engine_features.get();
                    BOOL has = FALSE;
                    UINT32 a = 0, b = 0;
                    if (SUCCEEDED(f->lpVtbl->get_HasPosition(f, &has)) && has &&
                        SUCCEEDED(f->lpVtbl->get_Left(f, &a)) && SUCCEEDED(f->lpVtbl->get_Top(f, &b))) {
                        features.x = a;
                        features.y = b;
                    }
                    if (SUCCEEDED(f->lpVtbl->get_HasSize(f, &has)) && has &&
                        SUCCEEDED(f->lpVtbl->get_Width(f, &a)) && SUCCEEDED(f->lpVtbl->get_Height(f, &b))) {
                        features.width = a;
                        features.height = b;
                    }
                }
                const PopupAnswer answer = decide_new_window(m_description.on_new_window, address, features);
                // Only "allow" lets the engine open its own window; this shell supplies no windows of
                // its own, so that answer is a denial too.
                if (answer == PopupAnswer::allow) {
                    args->lpVtbl->put_Handled(args, FALSE);
                }
                return S_OK;
            });
        HRESULT hr = handler
                         ? m_webview->lpVtbl->add_NewWindowRequested(m_webview.get(), handler.get(), &token)
                         : E_OUTOFMEMORY;
        if (FAILED(hr)) {
            return creation_error(hr);
        }
    }
    return std::nullopt;
}

void Webview::attach_recovery() {
    using ProcessFailedHandler =
        Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
    auto handler = ProcessFailedHandler::make(
        [this, alive = m_alive](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            ProcessFailedKind kind = -1;
            if (*alive && args && SUCCEEDED(args->lpVtbl->get_ProcessFailedKind(args, &kind))) {
                recover(kind);
            }
            return S_OK;
        });
    EventRegistrationToken token{};
    HRESULT hr = handler ? m_webview->lpVtbl->add_ProcessFailed(m_webview.get(), handler.get(), &token)
                         : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        // A web view that can't recover from a failed engine process still works until one fails.
        log_error(std::string(texts::process_failed_not_attached) + hresult_text(hr));
    }
}

void Webview::recover(ProcessFailedKind kind) noexcept {
    if (kind == process_failed_browser_process_exited) {
        // Everything this web view holds went with the engine. The new one is built from the window's
        // own message, not inside the engine's callback; until then no handler of this one acts.
        *m_alive = false;
        PostMessageW(m_window, rebuild_webview_message, 0, 0);
    } else if (kind == process_failed_render_process_unresponsive) {
        // Not from inside the engine's callback: the question runs a message loop of its own.
        PostMessageW(m_window, unresponsive_page_message, 0, 0);
    } else if (kind == process_failed_render_process_exited) {
        // The page that did not answer is gone: the question about it goes too.
        if (m_question) {
            PostMessageW(m_question, TDM_CLICK_BUTTON, unresponsive_wait_button, 0);
        }
        if (m_recovery.on_process_ended(CrashRecovery::Clock::now()) == CrashRecovery::Action::reload) {
            m_webview->lpVtbl->Reload(m_webview.get());
        }
    }
    // Every other kind the engine recovers from by itself.
}

void Webview::ask_about_unresponsive_page() noexcept {
    if (m_asking || m_closed || !m_webview) {
        return;
    }
    // TaskDialogIndirect lives only in version 6 of the common controls, which the manifest selects.
    using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    auto task_dialog_indirect = comctl ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
                                             GetProcAddress(comctl, "TaskDialogIndirect")))
                                       : nullptr;
    if (!task_dialog_indirect) {
        if (comctl) {
            FreeLibrary(comctl);
        }
        return;
    }
    const TASKDIALOG_BUTTON buttons[] = {
        {unresponsive_wait_button, texts::unresponsive_page_wait},
        {unresponsive_reload_button, texts::unresponsive_page_reload},
    };
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = m_window;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = texts::unresponsive_page_title;
    config.pszMainInstruction = texts::unresponsive_page_heading;
    config.pszContent = texts::unresponsive_page_content;
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = unresponsive_wait_button;
    config.pfCallback = [](HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) -> HRESULT {
        auto* self = reinterpret_cast<Webview*>(data);
        if (notification == TDN_CREATED) {
            self->m_question = dialog;
        } else if (notification == TDN_DESTROYED) {
            self->m_question = nullptr;
        }
        return S_OK;
    };
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    m_asking = true;
    // The window may close while the question is open (the dialog goes with it): nothing of this object
    // is touched afterwards unless it is still alive.
    const auto alive = m_alive;
    int button = 0;
    const HRESULT hr = task_dialog_indirect(&config, &button, nullptr, nullptr);
    FreeLibrary(comctl);
    if (!*alive) {
        return;
    }
    m_asking = false;
    m_question = nullptr;
    if (SUCCEEDED(hr) && button == unresponsive_reload_button && !m_closed && m_webview) {
        m_webview->lpVtbl->Reload(m_webview.get());
    }
}

std::optional<Error> Webview::attach_bridge_and_page_scripts(const config::Config& config) {
    // The page scripts go into every document before its own scripts run. Their ids are not needed:
    // they are never removed.
    for (std::string_view script : page_scripts()) {
        std::wstring text = to_wide(script);
        auto added =
            Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>::make(
                [](HRESULT, LPCWSTR) { return S_OK; });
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
            if (!*alive || !args || !sender) {
                return S_OK;
            }
            co_string message;
            if (FAILED(args->lpVtbl->TryGetWebMessageAsString(args, message.put())) || !message.get()) {
                return S_OK;
            }
            auto request = parse_bridge_request(to_utf8(message.get()));
            if (!request) {
                return S_OK;
            }
            Error refusal = decide_bridge_request(*grants, request->cmd);
            std::wstring reply = to_wide(bridge_error_reply(request->id, refusal.message));
            sender->lpVtbl->PostWebMessageAsJson(sender, reply.c_str());
            return S_OK;
        });
    EventRegistrationToken token{};
    HRESULT hr = handler ? m_webview->lpVtbl->add_WebMessageReceived(m_webview.get(), handler.get(), &token)
                         : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        return creation_error(hr);
    }
    return std::nullopt;
}

std::optional<Error> Webview::attach_local_content(const config::Config& config) {
    const config::EmbeddedAssets* assets = &config.assets;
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
            if (!address.starts_with(texts::local_content_origin)) {
                return S_OK;
            }
            auto content = lookup_local_content(*assets, local_path(address));
            com_ptr<IStream> stream;
            int status = 404;
            const wchar_t* reason = L"Not Found";
            std::wstring headers;
            if (content) {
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

void Webview::take_over_drops(Backend& backend) {
    // The engine accepts no drop from outside the program; our own target takes its place on every
    // child window of the host, so dropped files never reach the page.
    if (auto c4 = m_controller.query<ICoreWebView2Controller4>()) {
        c4->lpVtbl->put_AllowExternalDrop(c4.get(), FALSE);
    }
    std::string label = m_label;
    Backend* owner = &backend;
    m_drop_target = com_ptr<DropTarget>::adopt(
        new (std::nothrow) DropTarget(m_window, [owner, label](const DragDropEvent& event) {
            if (owner->on_drag_drop) {
                owner->on_drag_drop(label, event);
            }
        }));
    if (!m_drop_target) {
        return;
    }
    EnumChildWindows(
        m_host,
        [](HWND child, LPARAM self) -> BOOL {
            auto* webview = reinterpret_cast<Webview*>(self);
            RevokeDragDrop(child);
            if (SUCCEEDED(RegisterDragDrop(child, webview->m_drop_target.get()))) {
                webview->m_drop_windows.push_back(child);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
}

std::optional<Error> Webview::navigate_to_start() {
    std::string address;
    if (const auto* external = std::get_if<config::ExternalUrl>(&m_description.url)) {
        address = external->url.href();
    } else {
        const auto& path = std::get<config::AppPath>(m_description.url).path;
        address = std::string(texts::local_content_origin) + (path.starts_with('/') ? "" : "/") + path;
    }
    std::wstring wide = to_wide(address);
    HRESULT hr = m_webview->lpVtbl->Navigate(m_webview.get(), wide.c_str());
    if (FAILED(hr)) {
        return creation_error(hr);
    }
    return std::nullopt;
}

void Webview::fit_to_host() noexcept {
    if (!m_controller || m_closed) {
        return;
    }
    RECT bounds{};
    GetClientRect(m_host, &bounds);
    m_controller->lpVtbl->put_Bounds(m_controller.get(), bounds);
}

void Webview::notify_parent_moved() noexcept {
    if (m_controller && !m_closed) {
        m_controller->lpVtbl->NotifyParentWindowPositionChanged(m_controller.get());
    }
}

void Webview::focus() noexcept {
    if (m_controller && !m_closed) {
        m_controller->lpVtbl->MoveFocus(m_controller.get(), move_focus_programmatic);
    }
}

void Webview::follow_theme(bool dark) noexcept {
    if (!m_webview || m_closed) {
        return;
    }
    HRESULT hr = E_NOINTERFACE;
    if (auto v13 = m_webview.query<ICoreWebView2_13>()) {
        com_ptr<ICoreWebView2Profile> profile;
        hr = v13->lpVtbl->get_Profile(v13.get(), profile.put());
        if (SUCCEEDED(hr) && profile) {
            hr = profile->lpVtbl->put_PreferredColorScheme(
                profile.get(), dark ? preferred_color_scheme_dark : preferred_color_scheme_light);
        } else if (SUCCEEDED(hr)) {
            hr = E_POINTER;
        }
    }
    if (FAILED(hr)) {
        try {
            log_error(std::string(texts::set_theme_failed) + hresult_text(hr));
        } catch (...) {
        }
    }
}

void Webview::close() noexcept {
    if (m_closed) {
        return;
    }
    m_closed = true;
    // Handlers the engine still holds see this and leave the web view alone from now on.
    *m_alive = false;
    for (HWND child : m_drop_windows) {
        RevokeDragDrop(child);
    }
    m_drop_windows.clear();
    m_drop_target.reset();
    if (m_controller) {
        m_controller->lpVtbl->Close(m_controller.get());
    }
    m_webview.reset();
    m_controller.reset();
    m_environment.reset();
}

} // namespace korvid::shell::win32
