/*
 * Resolves a library's functions at run time and publishes their addresses in the slot table. Both
 * entry points go through one call_once, so threads that arrive together wait for a single attempt
 * and then read the same stored outcome.
 */
#include "base/delay_load.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace korvid {

std::optional<Error> DelayLoad::load() noexcept {
    std::call_once(m_once, [this] {
        try {
            void* library = dlopen(m_soname, RTLD_NOW | RTLD_GLOBAL);
            if (library == nullptr) {
                const char* reason = dlerror();
                m_failure = Error{reason != nullptr ? reason : m_soname};
                return;
            }
            // Addresses are gathered here first, so a missing symbol at any index leaves every
            // slot untouched.
            std::vector<void*> found(m_count);
            for (std::size_t i = 0; i < m_count; ++i) {
                found[i] = dlsym(library, m_names[i]);
                if (found[i] == nullptr) {
                    m_failure = Error{std::string(m_soname) + ": undefined symbol: " + m_names[i]};
                    return;
                }
            }
            // The library stays loaded for the rest of the process, as a needed library does.
            for (std::size_t i = 0; i < m_count; ++i) {
                // Pairs with the acquire load in first_call.
                __atomic_store_n(&m_slots[i], found[i], __ATOMIC_RELEASE);
            }
        } catch (...) {
            m_failure = Error{std::string(m_soname) + ": out of memory"};
        }
    });
    return m_failure;
}

void* DelayLoad::first_call(std::size_t index, const char* failure_text, int failure_status) noexcept {
    if (auto failure = load()) {
        for (std::string_view part :
             {std::string_view(failure_text), std::string_view(failure->message), std::string_view("\n")}) {
            while (!part.empty()) {
                // write may take only part of the text, so the loop continues with the rest; an
                // error abandons that part.
                const ssize_t written = write(STDERR_FILENO, part.data(), part.size());
                if (written <= 0) {
                    break;
                }
                part.remove_prefix(static_cast<std::size_t>(written));
            }
        }
        // Ends at once, without running exit handlers or static destructors.
        std::_Exit(failure_status);
    }
    return __atomic_load_n(&m_slots[index], __ATOMIC_ACQUIRE);
}

} // namespace korvid
