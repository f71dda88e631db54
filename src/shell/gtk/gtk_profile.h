// The persistent profile of the web views: one data folder and one cache folder per user, named after
// the application identifier, under the XDG base directories.
#pragma once

#include "base/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvid::shell::gtk {

struct ProfileFolders {
    std::string data;  // cookies, local storage: $XDG_DATA_HOME/<identifier>
    std::string cache; // $XDG_CACHE_HOME/<identifier>
};

// Resolves both folders and creates each one, with every missing parent, when nothing stands at its
// path. Anything already there (a folder, a file, a link) is handed on unchanged. A failed creation
// yields "{message} (os error {code})".
[[nodiscard]] Result<ProfileFolders> prepare_profile(std::string_view identifier);

// The creation rule for one path; exposed for the profile's tests.
[[nodiscard]] std::optional<Error> create_unless_present(const std::string& path);

} // namespace korvid::shell::gtk
