/*
 * Turns the command line into one built window. The mode picks the service host, which goes into
 * the navigation rule and, in development mode, also into the start URL of a copied window record.
 * That record yields the window and its webview, and the hooks are attached before the shell
 * builds both. Failures travel up as returned errors or as exceptions, and setup_hook hands either
 * back as an Error.
 */
#include "client/setup.h"

#include "client/policy.h"
#include "client/texts.h"
#include "shell/window.h"

#include <exception>
#include <utility>

namespace korvid::client {

Mode mode_from_arguments(const std::vector<std::string>& arguments) noexcept {
    for (const auto& argument : arguments) {
        if (argument == texts::devmode_switch) {
            return Mode::development;
        }
    }
    return Mode::normal;
}

std::string_view service_host_for(Mode mode) noexcept {
    return mode == Mode::development ? config::development_service_host() : config::production_service_host();
}

std::optional<Error> apply_development_mode(config::WindowRecord& copy, std::string_view development_host) {
    std::string start;
    start += texts::start_url_scheme;
    start += development_host;
    start += texts::start_url_path;
    auto url = url::Url::parse(start);
    if (!url) {
        return std::move(url).error();
    }
    // Reached only after a successful parse, so a failed one leaves the record's URL and user
    // agent as they were.
    copy.url = config::ExternalUrl{std::move(url).value()};
    if (copy.user_agent) {
        *copy.user_agent += texts::dev_user_agent_tag;
    }
    return std::nullopt;
}

namespace {

std::optional<Error> build_main_window(shell::App& app) {
    const Mode mode = mode_from_arguments(app.args());
    std::string service_host(service_host_for(mode));
    shell::AppHandle navigation_app = app.handle();
    shell::AppHandle popup_app = app.handle();

    // A copy, so the development changes stay out of the application's own configuration. With no
    // window configured, at(0) throws and setup_hook reports it.
    config::WindowRecord copy = app.config().app.windows.at(0);
    if (mode == Mode::development) {
        if (auto error = apply_development_mode(copy, config::development_service_host())) {
            return error;
        }
    }

    auto window = shell::window_from_record(copy, app);
    if (!window) {
        return std::move(window).error();
    }
    shell::WebviewDescription webview = shell::webview_from_record(copy);
    policy::Rule rule(std::move(service_host));
    // Copied before the move on the next line; in the other order the webview would get a rule
    // whose host has been moved away.
    webview.navigation_rule = rule;
    webview.on_navigation = make_navigation_hook(navigation_app, std::move(rule));
    webview.on_new_window = make_popup_hook(popup_app);

    return app.build(std::move(window).value(), std::move(webview));
}

} // namespace

std::optional<Error> setup_hook(shell::App& app) {
    // The shell calls this from its event loop; no exception may unwind into it.
    try {
        return build_main_window(app);
    } catch (const std::exception& failure) {
        return Error{failure.what()};
    } catch (...) {
        return Error{std::string(texts::unknown_failure)};
    }
}

} // namespace korvid::client
