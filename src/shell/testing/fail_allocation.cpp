// Linked into korvid-headless only. With KORVID_HEADLESS_FAIL_CONFIG set, every allocation made by the
// configuration thread (found by its name) throws std::bad_alloc, so the real configuration constructor
// fails on the real thread the way exhaustion would make it fail. The replacement functions below are
// the standard replaceable ones; new and delete are replaced together so every allocation is paired
// with its own release (which also keeps AddressSanitizer's pairing checks quiet).
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool failing_enabled() noexcept {
    static const bool enabled = std::getenv("KORVID_HEADLESS_FAIL_CONFIG") != nullptr;
    return enabled;
}

bool on_config_thread() noexcept {
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) {
        return false;
    }
    return std::strcmp(name, "korvid-config") == 0;
}

void* allocate(std::size_t size) {
    if (failing_enabled() && on_config_thread()) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* allocate_nothrow(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_nothrow(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
