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

// What the engine needs of both folders before it starts: each must be a folder (a link to one is fine).
// A file or anything else standing at a path is left as it is and makes the web view's creation fail,
// as the engine would refuse it: "{message} (os error {code})" for the first unusable path.
[[nodiscard]] std::optional<Error> check_usable(const ProfileFolders& folders);

// The creation rule for one path; exposed for the profile's tests.
[[nodiscard]] std::optional<Error> create_unless_present(const std::string& path);

} // namespace korvid::shell::gtk
