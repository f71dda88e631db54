// A shared library loaded when the program first needs it instead of before main. The program calls
// the library's functions by their own names; cmake/delay-load.cmake gives each one a stub that jumps
// through a slot of the library's table. `load` opens the library and fills every slot at once; a call
// made before that loads the library first, with the call's arguments kept, so no call can run ahead
// of the library. Linking against the stubs instead of the library keeps every missing function a
// link error, as linking the library itself does.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace korvid {

class DelayLoad {
public:
    constexpr DelayLoad(const char* soname, const char* const* names, void** slots,
                        std::size_t count) noexcept
        : m_soname(soname), m_names(names), m_slots(slots), m_count(count) {}
    DelayLoad(const DelayLoad&) = delete;
    DelayLoad& operator=(const DelayLoad&) = delete;

    // Opens the library the way the dynamic linker opens a needed one (global, every reference bound
    // now) and fills the slots. Done once per process: later calls give the first one's outcome. On
    // failure, the loader's reason ("libx.so.1: cannot open shared object file: ...") and no slot is
    // filled, so no stub runs part of the library.
    [[nodiscard]] std::optional<Error> load() noexcept;

    // The stubs' way in on a call that comes before `load`: loads, then gives the function of slot
    // `index`. A library that cannot be loaded ends the process with `failure_text` followed by the
    // reason and `failure_status`, as the dynamic linker ends a program whose library is missing.
    void* first_call(std::size_t index, const char* failure_text, int failure_status) noexcept;

    [[nodiscard]] const char* soname() const noexcept { return m_soname; }

private:
    const char* m_soname;
    const char* const* m_names;
    void** m_slots;
    std::size_t m_count;
    std::once_flag m_once;
    std::optional<Error> m_failure;
};

} // namespace korvid
