// Stands in for the default handlers of the schemes the shell hands off (browser, mail program,
// telephone and SMS handlers). Registered in the test's Wine prefix as "<exe> <scheme> %1"; appends
// one line "<scheme> <address>" to the file named by KORVID_TEST_HANDOFF_LOG. A GUI program, so that
// Wine starts it without a console.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"KORVID_TEST_HANDOFF_LOG", path, MAX_PATH * 2);
    if (argv == nullptr || argc != 3 || n == 0 || n >= MAX_PATH * 2) {
        return 2;
    }
    std::wstring line = std::wstring(argv[1]) + L" " + argv[2] + L"\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), utf8.data(), size, nullptr, nullptr);
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
    CloseHandle(file);
    return ok ? 0 : 1;
}
