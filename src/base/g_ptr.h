// One owning pointer for every kind of GLib handle, so that no code path unrefs or frees by hand:
// GObjects, GVariants, GErrors, GBytes, strings GLib allocated, main loops, mapped files, directory handles.
// Each kind's release (and, where GLib offers one, its share) is its g_kind entry below; a type without an
// entry of its own is a GObject. WebKit's boxed types have their entries in webkit_kinds.h.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <utility>

namespace korvid {

template <class T>
struct g_kind {
    static void release(T* handle) noexcept { g_object_unref(handle); }
    static T* share(T* handle) noexcept { return static_cast<T*>(g_object_ref(handle)); }
};
template <>
struct g_kind<GVariant> {
    static void release(GVariant* handle) noexcept { g_variant_unref(handle); }
    static GVariant* share(GVariant* handle) noexcept { return g_variant_ref(handle); }
};
template <>
struct g_kind<GBytes> {
    static void release(GBytes* handle) noexcept { g_bytes_unref(handle); }
    static GBytes* share(GBytes* handle) noexcept { return g_bytes_ref(handle); }
};
template <>
struct g_kind<GError> {
    static void release(GError* handle) noexcept { g_error_free(handle); }
    static GError* share(GError* handle) noexcept { return g_error_copy(handle); }
};
// A string GLib allocated (gchar*, transfer full).
template <>
struct g_kind<char> {
    static void release(char* handle) noexcept { g_free(handle); }
};
template <>
struct g_kind<GMainLoop> {
    static void release(GMainLoop* handle) noexcept { g_main_loop_unref(handle); }
    static GMainLoop* share(GMainLoop* handle) noexcept { return g_main_loop_ref(handle); }
};
template <>
struct g_kind<GMappedFile> {
    static void release(GMappedFile* handle) noexcept { g_mapped_file_unref(handle); }
};
template <>
struct g_kind<GDir> {
    static void release(GDir* handle) noexcept { g_dir_close(handle); }
};

template <class T>
concept g_shareable = requires(T* handle) {
    g_kind<T>::share(handle);
};

// Owns one reference to (or the only copy of) a GLib handle, and releases it when it goes.
template <class T>
class g_ptr {
public:
    g_ptr() noexcept = default;
    // Takes over a reference the caller already owns (a "transfer full" return value).
    static g_ptr adopt(T* handle) noexcept { return g_ptr(handle); }
    // Adds a reference of its own to a handle someone else owns (a copy, for a GError).
    static g_ptr share(T* handle) noexcept requires g_shareable<T> {
        return g_ptr(handle != nullptr ? g_kind<T>::share(handle) : nullptr);
    }

    g_ptr(const g_ptr& other) noexcept requires g_shareable<T> : g_ptr(share(other.m_handle).release()) {}
    g_ptr(g_ptr&& other) noexcept : m_handle(other.release()) {}
    g_ptr& operator=(g_ptr&& other) noexcept {
        g_ptr(std::move(other)).swap(*this);
        return *this;
    }
    g_ptr& operator=(const g_ptr& other) noexcept requires g_shareable<T> {
        g_ptr(other).swap(*this);
        return *this;
    }
    ~g_ptr() {
        if (m_handle != nullptr) {
            g_kind<T>::release(m_handle);
        }
    }

    [[nodiscard]] T* get() const noexcept { return m_handle; }
    [[nodiscard]] T* release() noexcept { return std::exchange(m_handle, nullptr); }
    // For functions that hand a new handle back through a pointer argument (a GError**, a "&v" of
    // g_variant_get): releases what is held and gives the slot to fill.
    [[nodiscard]] T** put() noexcept {
        g_ptr().swap(*this);
        return &m_handle;
    }
    explicit operator bool() const noexcept { return m_handle != nullptr; }
    void swap(g_ptr& other) noexcept { std::swap(m_handle, other.m_handle); }

private:
    explicit g_ptr(T* handle) noexcept : m_handle(handle) {}
    T* m_handle = nullptr;
};

} // namespace korvid
