// The Windows backend of the shell: Win32 windows with a WebView2 web view each. Internal to
// src/shell/win32; the rest of the program sees only shell.h.
#pragma once

#include "opener/win32_text.h"
#include "shell/shell.h"
#include "shell/win32/win32_com.h"
#include "shell/win32/wv2_abi.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::shell {

namespace win32 {

class Window;

// The WebView2 loader, loaded once per process and kept until it ends.
struct Loader {
    HMODULE module = nullptr;
    wv2::CreateEnvironmentWithOptionsFn create_environment = nullptr;
    wv2::GetAvailableBrowserVersionStringFn available_version = nullptr;
};

// LoadLibraryW("WebView2Loader.dll"): first from the folder of the executable, then the system's
// search path. Empty when neither has it or it lacks one of the two exports.
[[nodiscard]] Loader load_loader();

// The engine availability probe: GetAvailableCoreWebView2BrowserVersionString with no browser folder.
[[nodiscard]] bool probe_engine(const Loader& loader);

// The missing-engine dialog; returns once the user has closed it (or at once if it cannot be shown).
void show_missing_engine_dialog();

// The profile folder: the local application-data folder joined with `identifier`, created with its
// parents when nothing stands at that path. Absent (and logged) when the known folder cannot be
// resolved; an error when the folder cannot be created.
[[nodiscard]] Result<std::optional<std::wstring>> prepare_profile_folder(std::string_view identifier);

// The diagnostic log. The program installs no sink, so records are dropped; a sink is for debugging.
void log_error(std::string_view record) noexcept;
void set_log_sink(std::function<void(std::string_view)> sink);

// The executable's icon 32512 at the system's large-icon size, as RGBA; absent when it cannot be read.
[[nodiscard]] std::optional<Icon> load_default_window_icon();

// Text conversions at the Windows boundary, shared with the hand-off.
using opener::to_utf8;
using opener::to_wide;
// "WebView2 error: " text of an HRESULT, as creation failures report it.
[[nodiscard]] std::string hresult_text(HRESULT hr);

// Drag-and-drop window events raised by the shell's own drop target.
struct DragDropEvent {
    enum class Kind { enter, over, drop, leave };
    Kind kind = Kind::leave;
    std::vector<std::string> paths; // enter and drop
    POINT position{};               // client coordinates of the window, physical pixels
};

} // namespace win32

struct Backend {
    HINSTANCE instance = nullptr;
    win32::Loader loader;
    bool engine_available = false;
    std::optional<Icon> icon;
    HICON big_icon = nullptr;
    HICON small_icon = nullptr;
    App* app = nullptr;
    std::vector<std::unique_ptr<win32::Window>> windows;
    // A failure after start that ends the run: the web view could not be built again after the
    // engine's browser process ended. The run reports it as a failure to start.
    std::optional<Error> failure;
    // The shell's drag-and-drop window events. The program handles none of them.
    std::function<void(const std::string& label, const win32::DragDropEvent&)> on_drag_drop;
};

} // namespace korvid::shell
