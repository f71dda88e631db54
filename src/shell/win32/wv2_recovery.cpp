// The web view's recovery when an engine process fails: a renderer that ended is reloaded once, one
// that stopped answering gets the user's choice of waiting or reloading, a browser process that ended
// has the window build the web view again.
#include "shell/win32/win32_texts.h"
#include "shell/win32/wv2_webview.h"

#include <commctrl.h>

#include <string>

namespace korvid::shell::win32 {
namespace {

// The buttons of the question about a page that stopped answering.
constexpr int unresponsive_wait_button = 100;
constexpr int unresponsive_reload_button = 101;

} // namespace

using namespace wv2;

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

} // namespace korvid::shell::win32
