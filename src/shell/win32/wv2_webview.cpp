// One WebView2 web view: its engine environment and controller in the host window, the settings, the
// start and the rebuild, and what its window asks of it (size, focus, theme, close). Its hooks, recovery
// and content are in wv2_hooks.cpp, wv2_recovery.cpp and wv2_content.cpp.
#include "shell/win32/wv2_webview.h"

#include "shell/win32/win32_drop_target.h"
#include "shell/win32/win32_texts.h"
#include "shell/win32/wv2_options.h"

#include <memory>
#include <string>

namespace korvid::shell::win32 {
namespace {

using namespace wv2;

static_assert(sizeof(texts::disabled_features) / sizeof(wchar_t) - 1 == 62);
static_assert(sizeof(texts::autoplay_argument) / sizeof(wchar_t) - 1 == 43);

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

} // namespace

Error creation_error(HRESULT hr) {
    return Error{std::string(texts::create_webview_failed) + hresult_text(hr)};
}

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
