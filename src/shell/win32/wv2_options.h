// The environment options object we hand to CreateCoreWebView2EnvironmentWithOptions. The engine
// receives the version-1 pointer and reaches versions 2 to 8 by QueryInterface; each of those derives
// from IUnknown on its own, so the object carries eight vtables.
#pragma once

#include "shell/win32/win32_com.h"
#include "shell/win32/wv2_abi.h"

#include <string>

namespace korvid::shell::win32 {

struct EnvironmentOptionValues {
    std::wstring additional_browser_arguments;
    std::wstring language;
    std::wstring target_compatible_browser_version;
    bool allow_single_sign_on_using_os_primary_account = false;
    bool exclusive_user_data_folder_access = false;
    bool is_custom_crash_reporting_enabled = false;
    bool enable_tracking_prevention = true;
    bool are_browser_extensions_enabled = false;
    wv2::ChannelSearchKind channel_search_kind = wv2::channel_search_most_stable;
    wv2::ReleaseChannels release_channels = 0;
    wv2::ScrollBarStyle scroll_bar_style = wv2::scroll_bar_style_default;
};

[[nodiscard]] com_ptr<wv2::ICoreWebView2EnvironmentOptions>
make_environment_options(EnvironmentOptionValues values);

} // namespace korvid::shell::win32
