// The compiled values of the main window record. Every field not set here keeps the shell's default.
#include "config/main_window.h"

#include "config/identity.h"
#include "config/service_hosts.h"

#include <stdexcept>
#include <string>

namespace korvid::config {

std::string_view platform_user_agent() noexcept {
    return KORVID_WINDOWS_TARGET ? windows_user_agent : linux_user_agent;
}

WindowRecord main_window_record() {
    WindowRecord record;
    record.label = "main";
    record.create = false;
    // The start URL is a constant built from a validated host; it always parses.
    auto start = url::Url::parse("https://" + std::string(production_service_host()) + "/login");
    if (!start) {
        throw std::logic_error("the compiled start URL does not parse: " + start.error().message);
    }
    record.url = ExternalUrl{std::move(start).value()};
    record.user_agent = std::string(platform_user_agent());
    record.center = true;
    record.width = 1280;
    record.height = 850;
    record.min_width = 350;
    record.min_height = 500;
    record.title = std::string(product_name);
    record.devtools = false;
    return record;
}

} // namespace korvid::config
