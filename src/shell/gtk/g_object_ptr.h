// Owning references to GLib objects, so that no normal code path unrefs by hand.
#pragma once

#include <glib-object.h>

#include <utility>

namespace korvid::shell::gtk {

// Holds one strong reference to a GObject (or anything g_object_unref accepts).
template <class T>
class g_object_ptr {
public:
    g_object_ptr() noexcept = default;
    // Takes over a reference the caller already owns (a "transfer full" return value).
    static g_object_ptr adopt(T* object) noexcept { return g_object_ptr(object); }
    // Adds a reference of its own to an object someone else owns.
    static g_object_ptr share(T* object) noexcept {
        if (object != nullptr) {
            g_object_ref(object);
        }
        return g_object_ptr(object);
    }

    g_object_ptr(const g_object_ptr& other) noexcept : g_object_ptr(share(other.m_object).release()) {}
    g_object_ptr(g_object_ptr&& other) noexcept : m_object(other.release()) {}
    g_object_ptr& operator=(g_object_ptr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~g_object_ptr() {
        if (m_object != nullptr) {
            g_object_unref(m_object);
        }
    }

    [[nodiscard]] T* get() const noexcept { return m_object; }
    [[nodiscard]] T* release() noexcept { return std::exchange(m_object, nullptr); }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    explicit g_object_ptr(T* object) noexcept : m_object(object) {}
    T* m_object = nullptr;
};

} // namespace korvid::shell::gtk
