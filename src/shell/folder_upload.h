// What a folder upload hands the engine: the files inside the folder the user chose, found here
// because the engine cannot look inside a folder itself (its web process does not see the user's
// files).
#pragma once

#include <filesystem>
#include <vector>

namespace korvid::shell {

// Every regular file under `folder`, at any depth, in a stable order (sorted by path). Links are not
// followed: a link could lead out of the folder the user chose, or round in a circle. Folders that
// cannot be read are left out, as a browser leaves them out; an unreadable `folder` gives no files.
[[nodiscard]] std::vector<std::filesystem::path> files_in_folder(const std::filesystem::path& folder);

} // namespace korvid::shell
