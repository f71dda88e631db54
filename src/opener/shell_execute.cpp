// The hand-off on Windows: ShellExecuteExW with the default verb and no owner window, so Windows picks
// the registered handler and may show its own message when there is none.
#include "opener/opener.h"
#include "opener/os_error.h"
#include "opener/win32_error.h"
#include "opener/win32_text.h"

// clang-format off
#include <windows.h> // first: the other system headers build on it
#include <shellapi.h>
// clang-format on

#include <string>

namespace korvid::opener {
namespace {

// The Windows error for one of ShellExecute's SE_ERR_* codes.
DWORD error_from_instance_code(INT_PTR code) {
    switch (code) {
    case SE_ERR_FNF:
        return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
        return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
        return ERROR_ACCESS_DENIED;
    case SE_ERR_OOM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_DLLNOTFOUND:
        return ERROR_DLL_NOT_FOUND;
    case SE_ERR_SHARE:
        return ERROR_SHARING_VIOLATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
        return ERROR_DDE_FAIL;
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
        return ERROR_NO_ASSOCIATION;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace

std::string win32_error_text(std::uint32_t code) {
    wchar_t buffer[os_message_limit];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, buffer, static_cast<DWORD>(os_message_limit), nullptr);
    auto signed_code = static_cast<std::int32_t>(code);
    if (length == 0) {
        return os_error_lookup_failed(signed_code, static_cast<std::int32_t>(GetLastError()));
    }
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return os_error_from_message(signed_code,
                                 std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
}

std::optional<Error> Opener::open_url(std::string_view url) const {
    std::wstring file = to_wide(url); // NUL-terminated by std::wstring

    SHELLEXECUTEINFOW info{};
    static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the hand-off passes the 64-bit structure size");
    info.cbSize = sizeof(info);
    info.fMask = 0; // nothing suppresses Windows' own messages; no process handle wanted
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = file.c_str();
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        return std::nullopt;
    }
    DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) {
        // A failure must never read as "success": some implementations (Wine's) leave the last error
        // cleared and report the cause only in hInstApp.
        code = error_from_instance_code(reinterpret_cast<INT_PTR>(info.hInstApp));
    }
    return Error{win32_error_text(code)};
}

} // namespace korvid::opener
