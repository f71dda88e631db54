#include "shell/gtk/gtk_profile.h"

#include "opener/os_error.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace korvid::shell::gtk {
namespace {

// The system's text for an errno value followed by the value itself, as every I/O failure reads.
Error os_error(int code) {
    return Error{opener::os_error_text(std::strerror(code), code)};
}

// mkdir -p: creates the missing parents first. A folder that appears in between (another process
// creating it) is not a failure.
int create_all(const std::string& path) {
    if (path.empty()) {
        return ENOENT;
    }
    if (::mkdir(path.c_str(), 0700) == 0) {
        return 0;
    }
    int code = errno;
    if (code == ENOENT) {
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            return code;
        }
        if (const int parent = create_all(path.substr(0, slash)); parent != 0) {
            return parent;
        }
        if (::mkdir(path.c_str(), 0700) == 0) {
            return 0;
        }
        code = errno;
    }
    struct stat status {};
    if (code == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return 0;
    }
    return code;
}

} // namespace

std::optional<Error> create_unless_present(const std::string& path) {
    // Any entry counts as present, a dangling link included: what stands there is the user's.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        return std::nullopt;
    }
    if (const int code = create_all(path); code != 0) {
        return os_error(code);
    }
    return std::nullopt;
}

std::optional<Error> check_usable(const ProfileFolders& folders) {
    for (const std::string* path : {&folders.data, &folders.cache}) {
        struct stat status {};
        if (::stat(path->c_str(), &status) != 0) {
            return os_error(errno);
        }
        if (!S_ISDIR(status.st_mode)) {
            return os_error(ENOTDIR);
        }
    }
    return std::nullopt;
}

Result<ProfileFolders> prepare_profile(std::string_view identifier) {
    // GLib applies the XDG rules: the variable when it is set to an absolute path, otherwise the
    // default under the home folder.
    ProfileFolders folders{
        std::string(g_get_user_data_dir()) + "/" + std::string(identifier),
        std::string(g_get_user_cache_dir()) + "/" + std::string(identifier),
    };
    for (const std::string* path : {&folders.data, &folders.cache}) {
        if (auto error = create_unless_present(*path)) {
            return std::move(*error);
        }
    }
    return folders;
}

} // namespace korvid::shell::gtk
