// The configuration record: everything the client knows about itself, compiled in and built in memory
// at start by one generated constructor. Read-only once built. Its parts each have a header of their
// own, all included here: identity.h, window_record.h and main_window.h, security.h,
// permission_catalogue.h, embedded_assets.h, service_hosts.h.
#pragma once

#include "config/embedded_assets.h"
#include "config/identity.h"
#include "config/main_window.h"
#include "config/permission_catalogue.h"
#include "config/security.h"
#include "config/service_hosts.h"
#include "config/window_record.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvid::config {

struct ApplicationSection {
    std::vector<WindowRecord> windows; // exactly the main window record
    SecuritySettings security;
    GrantTables grants;
    std::vector<PermissionFamily> permission_catalogue;
};

struct BuildSection {
    std::optional<std::string> frontend_dist; // relative to the folder holding the configuration
    std::optional<std::string> dev_url;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
};

struct PackagingSection {
    std::vector<std::string> icons;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::vector<std::string> resources;
    std::vector<std::string> external_programs;
    std::vector<std::string> file_associations;
};

struct Config {
    std::optional<std::string> schema;
    std::optional<std::string> product_name;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> version;
    std::string identifier;
    ApplicationSection app;
    BuildSection build;
    PackagingSection packaging;
    std::map<std::string, std::string> plugins; // per-plugin settings; none
    PackageInfo package;
    EmbeddedAssets assets;
};

// The generated constructor: builds the whole record from compiled-in values. Allocates, so it may
// throw std::bad_alloc; the start-up sequence runs it on its own thread and reports that.
[[nodiscard]] Config make_config(EmbeddedAssets assets);

} // namespace korvid::config
