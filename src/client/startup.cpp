#include "client/startup.h"

#include "client/setup.h"
#include "client/texts.h"
#include "config/config.h"
#include "opener/opener.h"
#include "opener/os_error.h"
#include "shell/shell.h"

#include <pthread.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace korvid::client {
namespace {

// The configuration thread's stack: 8 MiB, eight times the main thread's reserve.
constexpr std::size_t config_thread_stack = std::size_t{8} * 1024 * 1024;

// What the configuration thread works on. The assets are moved in before the thread starts and the
// record is moved out after the join, so the two threads never touch it at the same time.
struct ConfigJob {
    config::EmbeddedAssets assets;
    std::optional<config::Config> config;
    bool failed = false;
    // The constructor's failure text, copied without allocating: the failure may be exhaustion.
    std::array<char, 256> failure{};
};

void copy_failure(ConfigJob& job, const char* text) noexcept {
    std::strncpy(job.failure.data(), text, job.failure.size() - 1);
    job.failure.back() = '\0';
    job.failed = true;
}

extern "C" void* run_config_thread(void* argument) noexcept {
    auto& job = *static_cast<ConfigJob*>(argument);
    // Named before anything else runs, so diagnostics (and tests) can tell the thread apart.
    pthread_setname_np(pthread_self(), texts::config_thread_name);
    try {
        job.config.emplace(config::make_config(std::move(job.assets)));
    } catch (const std::exception& failure) {
        copy_failure(job, failure.what());
    } catch (...) {
        copy_failure(job, texts::unknown_failure.data());
    }
    return nullptr;
}

// Starts the configuration thread and waits for it. Returns the system error text when the thread
// cannot be started.
std::optional<std::string> build_config_on_thread(ConfigJob& job) {
    pthread_attr_t attributes;
    int status = pthread_attr_init(&attributes);
    if (status == 0) {
        status = pthread_attr_setstacksize(&attributes, config_thread_stack);
        pthread_t thread;
        if (status == 0) {
            status = pthread_create(&thread, &attributes, &run_config_thread, &job);
        }
        pthread_attr_destroy(&attributes);
        if (status == 0) {
            pthread_join(thread, nullptr);
            return std::nullopt;
        }
    }
    return opener::os_error_text(std::strerror(status), status);
}

int fail(std::string report) noexcept {
    report += '\n';
    shell::write_stderr(report);
    return fatal_exit_status;
}

int run() {
    shell::Builder builder;
    builder.plugin(opener::Opener(opener::Options{}));
    builder.setup(&setup_hook);

    ConfigJob job{config::prepare_assets(), std::nullopt};
    if (auto spawn_error = build_config_on_thread(job)) {
        return fail(std::string(texts::thread_spawn_failed) + ": " + *spawn_error);
    }
    if (job.failed || !job.config) {
        std::string report;
        report += texts::thread_failed_prefix;
        report += texts::config_thread_name;
        report += texts::thread_failed_infix;
        report += job.failure.data();
        report += '\n';
        report += texts::config_creation_failed;
        return fail(std::move(report));
    }

    // The default window icon comes from the executable's own resources, which only the platform's
    // shell can read; it is left to the backend.
    shell::RunFailure failure = std::move(builder).run(std::move(*job.config), std::nullopt);
    if (failure.phase == shell::RunFailure::Phase::setup) {
        return fail(std::string(texts::setup_failed) + std::string(texts::setup_hook_failed) +
                    failure.error.message);
    }
    return fail(std::string(texts::start_failed) + ": " + failure.error.message);
}

} // namespace

int start() noexcept {
    try {
        return run();
    } catch (const std::exception& failure) {
        return fail(std::string(texts::start_failed) + ": " + failure.what());
    } catch (...) {
        return fail(std::string(texts::start_failed) + ": " + std::string(texts::unknown_failure));
    }
}

} // namespace korvid::client
