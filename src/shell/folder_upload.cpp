// The files of a chosen folder, walked without following links.
#include "shell/folder_upload.h"

#include <algorithm>
#include <system_error>

namespace korvid::shell {

std::vector<std::filesystem::path> files_in_folder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        std::error_code type_error;
        // symlink_status: a link is neither a regular file nor a folder to descend into.
        if (fs::is_regular_file(walk->symlink_status(type_error)) && !type_error) {
            files.push_back(walk->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace korvid::shell
