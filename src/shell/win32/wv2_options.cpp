/*
 * Implements by hand one COM object that offers eight independent option interfaces over a single
 * set of values. make_environment_options builds it, and the constructor gives each interface head
 * its vtable and a pointer back to the object. A call from the engine arrives with the address of
 * one head; the vtable function finds the object through from() and reads or writes m_values. The
 * heads share one reference count, which starts at 1 for the pointer first handed out. The release
 * that brings it to 0 deletes the object.
 */
#include "shell/win32/wv2_options.h"

#include <atomic>
#include <new>

namespace korvid::shell::win32 {
namespace {

using namespace wv2;

// Instances must be created with new, since release() ends their life with delete. The address of
// a head is the interface pointer, so the object must not be copied or moved: the owner pointers
// would still lead to the old one.
class EnvironmentOptions {
public:
    // Both the vtable and the owner of a head must be set before its pointer leaves the object, as
    // any call through it uses the two.
    explicit EnvironmentOptions(EnvironmentOptionValues values) : m_values(std::move(values)) {
        m_v1.lpVtbl = &v1_vtbl;
        m_v2.lpVtbl = &v2_vtbl;
        m_v3.lpVtbl = &v3_vtbl;
        m_v4.lpVtbl = &v4_vtbl;
        m_v5.lpVtbl = &v5_vtbl;
        m_v6.lpVtbl = &v6_vtbl;
        m_v7.lpVtbl = &v7_vtbl;
        m_v8.lpVtbl = &v8_vtbl;
        // The heads differ in type but their owner fields do not, so one loop can fill them; the
        // vtable pointers have eight types and are set one by one.
        for (auto* head : {&m_v1.owner, &m_v2.owner, &m_v3.owner, &m_v4.owner, &m_v5.owner, &m_v6.owner,
                           &m_v7.owner, &m_v8.owner}) {
            *head = this;
        }
    }

    // Adds no reference: the pointer stands for the count of 1 the object starts with.
    ICoreWebView2EnvironmentOptions* v1() noexcept { return &m_v1; }

private:
    // Each interface pointer we hand out points at one of these heads; the owner leads back to us.
    template <class Interface>
    struct Head : Interface {
        // Placed after the Interface base, so that the head still begins with the vtable pointer,
        // where COM callers look for it.
        EnvironmentOptions* owner = nullptr;
    };

    // p must point at the head of this very Interface. The vtables ensure it, as each is filled
    // with functions made for its own interface; the wrong type would read owner from the wrong
    // object.
    template <class Interface>
    static EnvironmentOptions* from(void* p) noexcept {
        return static_cast<Head<Interface>*>(static_cast<Interface*>(p))->owner;
    }

    // IUnknown, shared by the eight vtables: every version answers for every other (COM identity).
    template <class Interface>
    static HRESULT STDMETHODCALLTYPE query_interface(void* p, REFIID iid, void** out) {
        return from<Interface>(p)->query(iid, out);
    }
    // One version per interface is needed because p is a different address for each head, though
    // the count behind them is the same.
    template <class Interface>
    static ULONG STDMETHODCALLTYPE add_ref(void* p) {
        return ++from<Interface>(p)->m_refs;
    }
    template <class Interface>
    static ULONG STDMETHODCALLTYPE release(void* p) {
        // The object is looked up and the new count kept in a local first, because after delete
        // neither the head nor m_refs exists. From a count of 1, a query for version 4 makes 2;
        // the two releases then return 1 and 0, and the second deletes.
        EnvironmentOptions* self = from<Interface>(p);
        ULONG left = --self->m_refs;
        if (left == 0) {
            delete self;
        }
        return left;
    }
    // The three IUnknown entries for one interface. They come first in each vtable below, as COM
    // requires.
    template <class Interface>
    static constexpr UnknownVtbl unknown = {&query_interface<Interface>, &add_ref<Interface>,
                                            &release<Interface>};

    // Hands out the head for the requested interface, with one reference that the caller must
    // release.
    HRESULT query(REFIID iid, void** out) {
        if (!out) {
            return E_POINTER;
        }
        void* found = nullptr;
        // IUnknown gets the version 1 head whichever head was asked. COM compares objects by this
        // pointer, so it must not vary.
        if (same_iid(iid, IID_IUnknown) || same_iid(iid, ICoreWebView2EnvironmentOptions::iid)) {
            found = &m_v1;
        } else if (same_iid(iid, ICoreWebView2EnvironmentOptions2::iid)) {
            found = &m_v2;
        } else if (same_iid(iid, ICoreWebView2EnvironmentOptions3::iid)) {
            found = &m_v3;
        } else if (same_iid(iid, ICoreWebView2EnvironmentOptions4::iid)) {
            found = &m_v4;
        } else if (same_iid(iid, ICoreWebView2EnvironmentOptions5::iid)) {
            found = &m_v5;
        } else if (same_iid(iid, ICoreWebView2EnvironmentOptions6::iid)) {
            found = &m_v6;
        } else if (same_iid(iid, ICoreWebView2EnvironmentOptions7::iid)) {
            found = &m_v7;
        } else if (same_iid(iid, ICoreWebView2EnvironmentOptions8::iid)) {
            found = &m_v8;
        }
        *out = found;
        // By now *out is null, which COM demands of a failed query; the count is left alone.
        if (!found) {
            return E_NOINTERFACE;
        }
        ++m_refs;
        return S_OK;
    }

    // Converts to exactly TRUE or FALSE and refuses a null out pointer before writing.
    static HRESULT get_bool(bool value, BOOL* out) {
        if (!out) {
            return E_POINTER;
        }
        *out = value ? TRUE : FALSE;
        return S_OK;
    }
    template <class T>
    static HRESULT get_value(T value, T* out) {
        if (!out) {
            return E_POINTER;
        }
        *out = value;
        return S_OK;
    }
    // A null value clears the field. Assignment may allocate and throw, and an exception must not
    // cross into the engine, so it becomes E_OUTOFMEMORY and the field keeps its former text.
    static HRESULT put_text(std::wstring& field, LPCWSTR value) {
        try {
            field = value ? value : L"";
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // ---- ICoreWebView2EnvironmentOptions
    using O1 = ICoreWebView2EnvironmentOptions;
    // The vtables are static, so instances share them; what belongs to one instance is reached
    // through its heads.
    static const O1::Vtbl v1_vtbl;

    // ---- Versions 2, 3, 5 and 6: one BOOL property each
    using O2 = ICoreWebView2EnvironmentOptions2;
    static const O2::Vtbl v2_vtbl;
    using O3 = ICoreWebView2EnvironmentOptions3;
    static const O3::Vtbl v3_vtbl;
    using O5 = ICoreWebView2EnvironmentOptions5;
    static const O5::Vtbl v5_vtbl;
    using O6 = ICoreWebView2EnvironmentOptions6;
    static const O6::Vtbl v6_vtbl;

    // ---- Version 4: custom schemes. We register none.
    using O4 = ICoreWebView2EnvironmentOptions4;
    static const O4::Vtbl v4_vtbl;

    // ---- Version 7: release channels and their search order
    using O7 = ICoreWebView2EnvironmentOptions7;
    static const O7::Vtbl v7_vtbl;

    // ---- Version 8: scroll-bar style
    using O8 = ICoreWebView2EnvironmentOptions8;
    static const O8::Vtbl v8_vtbl;

    Head<O1> m_v1;
    Head<O2> m_v2;
    Head<O3> m_v3;
    Head<O4> m_v4;
    Head<O5> m_v5;
    Head<O6> m_v6;
    Head<O7> m_v7;
    Head<O8> m_v8;
    // Atomic, so references may be added and released from several threads. The values below have
    // no such protection.
    std::atomic<ULONG> m_refs{1};
    EnvironmentOptionValues m_values;
};

// The engine calls by position, so the order of entries is part of the interface: a getter and
// then a setter for each property. The lambdas capture nothing, which lets them convert to plain
// function pointers.
const EnvironmentOptions::O1::Vtbl EnvironmentOptions::v1_vtbl = {
    unknown<O1>,
    [](O1* p, LPWSTR* out) -> HRESULT {
        return co_string_copy(from<O1>(p)->m_values.additional_browser_arguments, out);
    },
    [](O1* p, LPCWSTR v) -> HRESULT {
        return put_text(from<O1>(p)->m_values.additional_browser_arguments, v);
    },
    [](O1* p, LPWSTR* out) -> HRESULT { return co_string_copy(from<O1>(p)->m_values.language, out); },
    [](O1* p, LPCWSTR v) -> HRESULT { return put_text(from<O1>(p)->m_values.language, v); },
    [](O1* p, LPWSTR* out) -> HRESULT {
        return co_string_copy(from<O1>(p)->m_values.target_compatible_browser_version, out);
    },
    [](O1* p, LPCWSTR v) -> HRESULT {
        return put_text(from<O1>(p)->m_values.target_compatible_browser_version, v);
    },
    [](O1* p, BOOL* out) -> HRESULT {
        return get_bool(from<O1>(p)->m_values.allow_single_sign_on_using_os_primary_account, out);
    },
    [](O1* p, BOOL v) -> HRESULT {
        // A BOOL is an int, and whatever isn't zero counts as true: both 1 and -1 store true.
        from<O1>(p)->m_values.allow_single_sign_on_using_os_primary_account = v != FALSE;
        return S_OK;
    },
};

const EnvironmentOptions::O2::Vtbl EnvironmentOptions::v2_vtbl = {
    unknown<O2>,
    [](O2* p, BOOL* out) -> HRESULT {
        return get_bool(from<O2>(p)->m_values.exclusive_user_data_folder_access, out);
    },
    [](O2* p, BOOL v) -> HRESULT {
        from<O2>(p)->m_values.exclusive_user_data_folder_access = v != FALSE;
        return S_OK;
    },
};

const EnvironmentOptions::O3::Vtbl EnvironmentOptions::v3_vtbl = {
    unknown<O3>,
    [](O3* p, BOOL* out) -> HRESULT {
        return get_bool(from<O3>(p)->m_values.is_custom_crash_reporting_enabled, out);
    },
    [](O3* p, BOOL v) -> HRESULT {
        from<O3>(p)->m_values.is_custom_crash_reporting_enabled = v != FALSE;
        return S_OK;
    },
};

const EnvironmentOptions::O5::Vtbl EnvironmentOptions::v5_vtbl = {
    unknown<O5>,
    [](O5* p, BOOL* out) -> HRESULT {
        return get_bool(from<O5>(p)->m_values.enable_tracking_prevention, out);
    },
    [](O5* p, BOOL v) -> HRESULT {
        from<O5>(p)->m_values.enable_tracking_prevention = v != FALSE;
        return S_OK;
    },
};

const EnvironmentOptions::O6::Vtbl EnvironmentOptions::v6_vtbl = {
    unknown<O6>,
    [](O6* p, BOOL* out) -> HRESULT {
        return get_bool(from<O6>(p)->m_values.are_browser_extensions_enabled, out);
    },
    [](O6* p, BOOL v) -> HRESULT {
        from<O6>(p)->m_values.are_browser_extensions_enabled = v != FALSE;
        return S_OK;
    },
};

const EnvironmentOptions::O4::Vtbl EnvironmentOptions::v4_vtbl = {
    unknown<O4>,
    [](O4*, UINT32* count, void*** registrations) -> HRESULT {
        // Both pointers are checked before either is written, so a refused call changes nothing.
        if (!count || !registrations) {
            return E_POINTER;
        }
        *count = 0;
        *registrations = nullptr;
        return S_OK;
    },
    [](O4*, UINT32 count, void**) -> HRESULT { return count == 0 ? S_OK : E_NOTIMPL; },
};

// Two properties, hence four entries after IUnknown: the search kind's getter and setter, then
// those of the release channels. Setters store the value unchecked.
const EnvironmentOptions::O7::Vtbl EnvironmentOptions::v7_vtbl = {
    unknown<O7>,
    [](O7* p, ChannelSearchKind* out) -> HRESULT {
        return get_value(from<O7>(p)->m_values.channel_search_kind, out);
    },
    [](O7* p, ChannelSearchKind v) -> HRESULT {
        from<O7>(p)->m_values.channel_search_kind = v;
        return S_OK;
    },
    [](O7* p, ReleaseChannels* out) -> HRESULT {
        return get_value(from<O7>(p)->m_values.release_channels, out);
    },
    [](O7* p, ReleaseChannels v) -> HRESULT {
        from<O7>(p)->m_values.release_channels = v;
        return S_OK;
    },
};

const EnvironmentOptions::O8::Vtbl EnvironmentOptions::v8_vtbl = {
    unknown<O8>,
    [](O8* p, ScrollBarStyle* out) -> HRESULT {
        return get_value(from<O8>(p)->m_values.scroll_bar_style, out);
    },
    [](O8* p, ScrollBarStyle v) -> HRESULT {
        from<O8>(p)->m_values.scroll_bar_style = v;
        return S_OK;
    },
};

} // namespace

// Returns an empty pointer when the object can't be allocated, so the caller must test the result.
com_ptr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values) {
    auto* options = new (std::nothrow) EnvironmentOptions(std::move(values));
    if (!options) {
        return {};
    }
    // adopt takes over the initial reference. Adding one here would leave the count at 2 with a
    // single owner, and the object would outlive its last user.
    return com_ptr<ICoreWebView2EnvironmentOptions>::adopt(options->v1());
}

} // namespace korvid::shell::win32
