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

// Where the page files embedded as assets come from when the program is built. No development server
// and no build command is part of the record: the client has none.
struct BuildSection {
    std::optional<std::string> frontend_dist; // relative to the folder holding the configuration
};

// The icons the package is made from. The package carries no other text of the record's (publisher,
// licence, descriptions, file associations and the like): there is none.
struct PackagingSection {
    std::vector<std::string> icons;
};

struct Config {
    std::optional<std::string> product_name;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> version;
    std::string identifier;
    ApplicationSection app;
    BuildSection build;
    PackagingSection packaging; // the URL opener takes no settings from the record
    PackageInfo package;
    EmbeddedAssets assets;
};

// The generated constructor: builds the whole record from compiled-in values. Allocates, so it may
// throw std::bad_alloc; the start-up sequence runs it on its own thread and reports that.
[[nodiscard]] Config make_config(EmbeddedAssets assets);

} // namespace korvid::config
