// Every text the Windows shell shows or reports, spelled exactly as users and scripts see it.
#pragma once

#include <string_view>

namespace korvid::shell::win32::texts {

inline constexpr wchar_t window_class[] = L"KorvidWindow";
inline constexpr wchar_t webview_host_class[] = L"KorvidWebviewHost";

inline constexpr wchar_t loader_dll[] = L"WebView2Loader.dll";
inline constexpr char create_environment_export[] = "CreateCoreWebView2EnvironmentWithOptions";
inline constexpr char available_version_export[] = "GetAvailableCoreWebView2BrowserVersionString";

// The missing-engine dialog.
inline constexpr wchar_t missing_engine_title[] = L"Error";
inline constexpr wchar_t runtime_download_page[] =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";
inline constexpr wchar_t missing_engine_content[] =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from "
    L"<A href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/microsoft-edge/webview2/</A>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.\n";

// The question about a page that stopped answering, and its buttons.
inline constexpr wchar_t unresponsive_page_title[] = L"Page unresponsive";
inline constexpr wchar_t unresponsive_page_heading[] = L"This page isn't answering";
inline constexpr wchar_t unresponsive_page_content[] = L"You can wait for it, or reload it.";
inline constexpr wchar_t unresponsive_page_wait[] = L"&Wait";
inline constexpr wchar_t unresponsive_page_reload[] = L"&Reload";

// Window creation failures (each followed by the system's error text).
inline constexpr std::string_view register_window_class_failed = "failed to register the window class: ";
inline constexpr std::string_view create_window_failed = "failed to create the window: ";

// Web-view creation failures.
inline constexpr std::string_view runtime_not_found =
    "Could not find the webview runtime, make sure it is installed";
inline constexpr std::string_view create_webview_failed = "failed to create webview: ";
inline constexpr std::string_view webview2_error = "WebView2 error: ";
inline constexpr std::string_view loop_ended_while_waiting =
    "the event loop ended before the engine answered";
inline constexpr std::string_view loader_missing = "the WebView2 loader is not available";

// Diagnostic log records (no sink is installed, so nobody sees them).
inline constexpr std::string_view local_data_unresolved =
    "failed to resolve the app local data directory, the webview falls back to its default data directory: "
    "unknown path";
inline constexpr std::string_view set_theme_failed = "failed to set theme: ";
inline constexpr std::string_view process_failed_not_attached =
    "failed to watch the engine's processes, the web view will not recover from a crash: ";

// Engine start arguments and environment options.
inline constexpr wchar_t disabled_features[] =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr wchar_t autoplay_argument[] = L" --autoplay-policy=no-user-gesture-required";
inline constexpr wchar_t proxy_argument[] = L" --proxy-server=";
inline constexpr wchar_t target_browser_version[] = L"145.0.3800.47";

// The origin the embedded local content is served from.
inline constexpr std::string_view local_content_origin = "http://korvid.localhost";

} // namespace korvid::shell::win32::texts
