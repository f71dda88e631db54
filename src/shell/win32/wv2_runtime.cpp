// Finding the WebView2 runtime: the loader, the availability probe, the missing-engine dialog and the
// profile folder the engine keeps its data in.
#include "opener/win32_error.h"
#include "shell/win32/win32_backend.h"
#include "shell/win32/win32_texts.h"

// clang-format off
#include <windows.h> // first: the other system headers build on it
#include <commctrl.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <mutex>
#include <string>

namespace korvid::shell::win32 {
namespace {

std::wstring executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

std::mutex log_mutex;
std::function<void(std::string_view)>& log_sink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

// Creates `path` and every missing parent. Returns the Windows error code of the first failure.
DWORD create_folder_with_parents(const std::wstring& path) {
    if (CreateDirectoryW(path.c_str(), nullptr)) {
        return ERROR_SUCCESS;
    }
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        return ERROR_SUCCESS;
    }
    if (error != ERROR_PATH_NOT_FOUND) {
        return error;
    }
    auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0 || path[slash - 1] == L':') {
        return error;
    }
    if (DWORD parent = create_folder_with_parents(path.substr(0, slash)); parent != ERROR_SUCCESS) {
        return parent;
    }
    if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        return ERROR_SUCCESS;
    }
    return GetLastError();
}

// Esc must close the dialog like OK. Windows does that for a cancellable task dialog by itself, but
// some implementations (Wine's) ignore Esc when the dialog has no Cancel button, so the shell presses OK
// on Esc itself; the outcome is the same either way.
thread_local HWND open_dialog = nullptr;
thread_local HHOOK escape_hook = nullptr;

LRESULT CALLBACK escape_to_ok(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && wparam == PM_REMOVE) {
        auto* message = reinterpret_cast<MSG*>(lparam);
        if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE && open_dialog &&
            (message->hwnd == open_dialog || IsChild(open_dialog, message->hwnd))) {
            PostMessageW(open_dialog, TDM_CLICK_BUTTON, IDOK, 0);
            message->message = WM_NULL;
        }
    }
    return CallNextHookEx(escape_hook, code, wparam, lparam);
}

HRESULT CALLBACK dialog_callback(HWND dialog, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
    switch (notification) {
    case TDN_CREATED:
        open_dialog = dialog;
        escape_hook = SetWindowsHookExW(WH_GETMESSAGE, &escape_to_ok, nullptr, GetCurrentThreadId());
        break;
    case TDN_DESTROYED:
        if (escape_hook) {
            UnhookWindowsHookEx(escape_hook);
        }
        escape_hook = nullptr;
        open_dialog = nullptr;
        break;
    case TDN_HYPERLINK_CLICKED:
        // The dialog stays open: returning S_OK from a hyperlink notification closes nothing.
        ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
        break;
    default:
        break;
    }
    return S_OK;
}

} // namespace

Loader load_loader() {
    Loader loader;
    std::wstring folder = executable_folder();
    if (!folder.empty()) {
        loader.module = LoadLibraryW((folder + L"\\" + texts::loader_dll).c_str());
    }
    if (!loader.module) {
        loader.module = LoadLibraryW(texts::loader_dll);
    }
    if (!loader.module) {
        return {};
    }
    loader.create_environment = reinterpret_cast<wv2::CreateEnvironmentWithOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(loader.module, texts::create_environment_export)));
    loader.available_version = reinterpret_cast<wv2::GetAvailableBrowserVersionStringFn>(
        reinterpret_cast<void*>(GetProcAddress(loader.module, texts::available_version_export)));
    if (!loader.create_environment || !loader.available_version) {
        FreeLibrary(loader.module);
        return {};
    }
    return loader;
}

bool probe_engine(const Loader& loader) {
    if (!loader.available_version) {
        return false;
    }
    co_string version;
    HRESULT hr = loader.available_version(nullptr, version.put());
    // Some loader versions report "not found" as success with no version string.
    return SUCCEEDED(hr) && version.get() != nullptr;
}

void show_missing_engine_dialog() {
    // Looked up at run time: TaskDialogIndirect lives only in version 6 of the common controls, which
    // the manifest selects; without it the dialog is skipped, as a dialog that cannot be shown is.
    using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    if (!comctl) {
        return;
    }
    auto task_dialog_indirect = reinterpret_cast<TaskDialogIndirectFn>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")));
    if (task_dialog_indirect) {
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof(config);
        config.hwndParent = nullptr;
        config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = texts::missing_engine_title;
        config.pszMainIcon = TD_ERROR_ICON;
        config.pszMainInstruction = nullptr;
        config.pszContent = texts::missing_engine_content;
        config.cxWidth = 0; // the system chooses
        config.pfCallback = &dialog_callback;
        int button = 0;
        (void)task_dialog_indirect(&config, &button, nullptr, nullptr);
    }
    FreeLibrary(comctl);
}

Result<std::optional<std::wstring>> prepare_profile_folder(std::string_view identifier) {
    PWSTR local_data = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local_data);
    if (FAILED(hr) || !local_data) {
        CoTaskMemFree(local_data);
        log_error(texts::local_data_unresolved);
        return std::optional<std::wstring>{};
    }
    std::wstring folder = local_data;
    CoTaskMemFree(local_data);
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') {
        folder += L'\\';
    }
    folder += to_wide(identifier);

    // Anything at the path, a file included, counts as existing and is handed to the engine as is.
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (DWORD error = create_folder_with_parents(folder); error != ERROR_SUCCESS) {
            return Error{opener::win32_error_text(error)};
        }
    }
    return std::optional<std::wstring>{std::move(folder)};
}

void log_error(std::string_view record) noexcept {
    try {
        std::lock_guard lock(log_mutex);
        if (log_sink()) {
            log_sink()(record);
        }
    } catch (...) {
        // A diagnostic record is never worth a failure.
    }
}

void set_log_sink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(log_mutex);
    log_sink() = std::move(sink);
}

std::string hresult_text(HRESULT hr) {
    wchar_t buffer[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(hr), 0, buffer, 512, nullptr);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                          buffer[length - 1] == L' ' || buffer[length - 1] == L'.')) {
        --length;
    }
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
    std::string text(texts::webview2_error);
    text += length > 0 ? to_utf8(std::wstring_view(buffer, length)) : std::string(shell::unknown_error);
    text += " (";
    text += code;
    text += ')';
    return text;
}

} // namespace korvid::shell::win32
