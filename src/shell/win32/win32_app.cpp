// The shell's entry points on Windows: assembly, the start-up pass, the setup hook, the event loop and
// the window builder.
#include "shell/win32/win32_backend.h"
#include "shell/win32/win32_window.h"

// clang-format off
#include <windows.h> // first: the other system headers build on it
#include <ole2.h>
#include <shellapi.h>
// clang-format on

#include <cstdlib>

namespace korvid::shell {
namespace {

// Per-monitor DPI awareness, so that sizes are logical pixels scaled by each monitor's factor. Looked
// up at run time; older systems get system-wide awareness.
void become_dpi_aware() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto set_context = user32 ? reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                                    GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                              : nullptr;
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is the handle value -4.
    if (!set_context || !set_context(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) {
        SetProcessDPIAware();
    }
}

// An icon handle from RGBA pixels, for the windows' caption and taskbar button.
HICON make_icon(const Icon& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = static_cast<LONG>(icon.width);
    header.bV5Height = -static_cast<LONG>(icon.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP colour =
        CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (!colour || !bits) {
        if (colour) {
            DeleteObject(colour);
        }
        return nullptr;
    }
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        out[i] = icon.rgba[i + 2];
        out[i + 1] = icon.rgba[i + 1];
        out[i + 2] = icon.rgba[i];
        out[i + 3] = icon.rgba[i + 3];
    }
    HBITMAP mask = CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = colour;
    parts.hbmMask = mask;
    HICON handle = mask ? CreateIconIndirect(&parts) : nullptr;
    DeleteObject(colour);
    if (mask) {
        DeleteObject(mask);
    }
    return handle;
}

} // namespace

std::vector<std::string> App::args() const {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) {
        return out;
    }
    for (int i = 0; i < count; ++i) {
        out.push_back(win32::to_utf8(arguments[i]));
    }
    LocalFree(arguments);
    return out;
}

std::optional<Error> App::build(WindowDescription window, WebviewDescription webview) {
    Backend& backend = *m_backend;
    auto created = win32::Window::create(backend, std::move(window));
    if (!created) {
        return std::move(created).error();
    }
    std::unique_ptr<win32::Window> native = std::move(*created);
    // Registered before the web view is built: messages dispatched while the engine starts may reach it.
    backend.windows.push_back(std::move(native));
    win32::Window& built = *backend.windows.back();
    if (auto error = built.attach_webview(m_config, std::move(webview))) {
        built.destroy();
        backend.windows.pop_back();
        return error;
    }
    built.show();
    return std::nullopt;
}

RunFailure Builder::run(config::Config config, std::optional<Icon> icon) && {
    // Assembly: the event-loop thread is a single-threaded apartment (OLE, for drag and drop).
    HRESULT com = OleInitialize(nullptr);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        return RunFailure{
            RunFailure::Phase::assembly,
            Error{"failed to initialise COM on the event-loop thread: " + win32::hresult_text(com)}};
    }
    become_dpi_aware();

    Backend backend;
    backend.instance = GetModuleHandleW(nullptr);
    if (auto error = win32::Window::register_classes(backend.instance)) {
        return RunFailure{RunFailure::Phase::assembly, std::move(*error)};
    }
    backend.icon = icon ? std::move(icon) : win32::load_default_window_icon();
    if (backend.icon) {
        backend.big_icon = make_icon(*backend.icon);
        backend.small_icon = backend.big_icon;
    }
    // The engine probe runs once, here; a runtime installed later is seen at the next start.
    backend.loader = win32::load_loader();
    backend.engine_available = win32::probe_engine(backend.loader);

    App app(std::move(config), m_opener.value_or(opener::Opener()), backend);
    backend.app = &app;

    if (auto error = start_up(app, m_setup)) {
        backend.windows.clear();
        return RunFailure{RunFailure::Phase::setup, std::move(*error)};
    }

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    backend.windows.clear();
    // A web view that could not be built again ends the run as one that could not be built at start.
    if (backend.failure) {
        return RunFailure{RunFailure::Phase::setup, std::move(*backend.failure)};
    }
    // The run has reached its end: the process ends here with status 0.
    std::exit(0);
}

void write_stderr(std::string_view text) noexcept {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    DWORD written = 0;
    (void)WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace korvid::shell
