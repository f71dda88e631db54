// Who the program says it is: product name, executable name, version and identifier, and the package
// information built from them at start, whose version is the version text parsed as a semantic version.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::config {

inline constexpr std::string_view product_name = "Korvid";    // also the window's title
inline constexpr std::string_view executable_name = "korvid"; // also the package name
inline constexpr std::string_view version_text = "3.2.0";
inline constexpr std::string_view identifier = "app.korvid.desktop"; // names the profile folder

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};
// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-pre.release][+build.metadata].
[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

// What the shell reports as the application's name and version.
struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};
// Allocates, so it may throw std::bad_alloc; the version text is a constant that always parses.
[[nodiscard]] PackageInfo package_info();

} // namespace korvid::config
