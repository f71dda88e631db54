// COM helpers of the Windows shell: an owning interface pointer, CoTaskMem strings, and the small COM
// objects we hand to the engine (completion and event handlers). Works with any interface struct that
// starts with a vtable pointer whose first three slots are IUnknown's (see wv2_abi.h).
#pragma once

#include "shell/win32/wv2_abi.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <utility>

namespace korvid::shell::win32 {

[[nodiscard]] inline wv2::Unknown* as_unknown(void* p) noexcept {
    return static_cast<wv2::Unknown*>(p);
}

// Owns one reference to a COM interface.
template <class T>
class com_ptr {
public:
    com_ptr() noexcept = default;
    // Adopts a reference the caller already owns.
    static com_ptr adopt(T* p) noexcept {
        com_ptr r;
        r.m_p = p;
        return r;
    }
    // Takes a new reference.
    static com_ptr share(T* p) noexcept {
        if (p) {
            as_unknown(p)->lpVtbl->AddRef(p);
        }
        return adopt(p);
    }
    com_ptr(const com_ptr& other) noexcept : m_p(share(other.m_p).release()) {}
    com_ptr(com_ptr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~com_ptr() { reset(); }

    void reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) {
            as_unknown(p)->lpVtbl->Release(p);
        }
    }
    [[nodiscard]] T* release() noexcept { return std::exchange(m_p, nullptr); }
    [[nodiscard]] T* get() const noexcept { return m_p; }
    [[nodiscard]] T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    [[nodiscard]] T** put() noexcept {
        reset();
        return &m_p;
    }

    // QueryInterface for another of our declared interfaces; empty when the object does not offer it.
    template <class U>
    [[nodiscard]] com_ptr<U> query() const noexcept {
        com_ptr<U> r;
        if (m_p) {
            void* out = nullptr;
            if (SUCCEEDED(as_unknown(m_p)->lpVtbl->QueryInterface(m_p, U::iid, &out)) && out) {
                r = com_ptr<U>::adopt(static_cast<U*>(out));
            }
        }
        return r;
    }

private:
    T* m_p = nullptr;
};

// A string the engine allocated with CoTaskMemAlloc; freed with CoTaskMemFree.
class co_string {
public:
    co_string() noexcept = default;
    co_string(const co_string&) = delete;
    co_string& operator=(const co_string&) = delete;
    ~co_string() { CoTaskMemFree(m_p); }
    [[nodiscard]] LPWSTR* put() noexcept {
        CoTaskMemFree(m_p);
        m_p = nullptr;
        return &m_p;
    }
    [[nodiscard]] const wchar_t* get() const noexcept { return m_p; }

private:
    LPWSTR m_p = nullptr;
};

// A copy of `text` in CoTaskMem, as the engine expects from getters it calls on our objects.
[[nodiscard]] inline HRESULT co_string_copy(const std::wstring& text, LPWSTR* out) noexcept {
    if (!out) {
        return E_POINTER;
    }
    auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!p) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = L'\0';
    *out = p;
    return S_OK;
}

[[nodiscard]] inline bool same_iid(REFIID a, const GUID& b) noexcept {
    return IsEqualGUID(a, b) != 0;
}

// A handler object for an interface of the shape IUnknown + Invoke(Args...) (every WebView2 *Handler).
// The callback runs on the thread that raises the event; an exception never leaves Invoke.
template <class Interface, class... Args>
class Handler {
public:
    using Callback = std::function<HRESULT(Args...)>;

    // A new handler with one reference owned by the returned pointer.
    [[nodiscard]] static com_ptr<Interface> make(Callback callback) {
        auto* self = new (std::nothrow) Handler(std::move(callback));
        if (!self) {
            return {};
        }
        return com_ptr<Interface>::adopt(&self->m_head);
    }

private:
    struct Head : Interface {
        Handler* owner;
    };

    explicit Handler(Callback callback) : m_callback(std::move(callback)) {
        m_head.lpVtbl = &vtbl;
        m_head.owner = this;
    }

    static Handler* from(void* p) noexcept { return static_cast<Head*>(static_cast<Interface*>(p))->owner; }

    static HRESULT STDMETHODCALLTYPE query_interface(void* p, REFIID iid, void** out) {
        if (!out) {
            return E_POINTER;
        }
        if (same_iid(iid, Interface::iid) || same_iid(iid, IID_IUnknown)) {
            *out = p;
            add_ref(p);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE add_ref(void* p) { return ++from(p)->m_refs; }
    static ULONG STDMETHODCALLTYPE release(void* p) {
        Handler* self = from(p);
        ULONG left = --self->m_refs;
        if (left == 0) {
            delete self;
        }
        return left;
    }
    static HRESULT STDMETHODCALLTYPE invoke(Interface* p, Args... args) {
        Handler* self = from(p);
        // Keep the handler alive while its callback runs, even if the callback drops the last outside
        // reference.
        add_ref(p);
        HRESULT hr = E_UNEXPECTED;
        try {
            hr = self->m_callback(args...);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        release(p);
        return hr;
    }

    static constexpr typename Interface::Vtbl vtbl = {{&query_interface, &add_ref, &release}, &invoke};

    Head m_head{};
    std::atomic<ULONG> m_refs{1};
    Callback m_callback;
};

} // namespace korvid::shell::win32
