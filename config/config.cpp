// The generated constructor of the configuration record: each part from the file that holds its values.
#include "config/config.h"

namespace korvid::config {

Config make_config(EmbeddedAssets assets) {
    Config config;
    config.product_name = std::string(product_name);
    config.main_binary_name = std::string(executable_name);
    config.version = std::string(version_text);
    config.identifier = std::string(identifier);

    config.app.windows.push_back(main_window_record());
    config.app.security = SecuritySettings{};
    config.app.grants = GrantTables{};
    config.app.permission_catalogue = permission_catalogue();

    config.build.frontend_dist = "../dist";
    config.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.icns", "icons/icon.ico"};

    config.package = package_info();
    config.assets = std::move(assets);
    return config;
}

} // namespace korvid::config
