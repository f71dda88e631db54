/*
 * Turns OLE drag callbacks into the shell's drag-and-drop events. DragEnter reads the file list
 * and keeps in m_accepting whether it held a name; DragOver and DragLeave answer from that flag
 * without touching the data, while Drop reads the list afresh and then clears the flag. Events go
 * through raise, which converts the position and calls the listener before OLE gets its answer.
 * The object starts with one reference, owned by its creator, and deletes itself when the count
 * reaches zero.
 */
#include "shell/win32/win32_drop_target.h"

#include <shellapi.h>

namespace korvid::shell::win32 {
namespace {

// The names of the files in a dropped file list; empty when the data carries none.
std::vector<std::string> dropped_files(IDataObject* data) {
    std::vector<std::string> paths;
    if (!data) {
        return paths;
    }
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) {
        return paths;
    }
    if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        // Index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            UINT length = DragQueryFileW(drop, i, nullptr, 0);
            // The length leaves out the terminating null: "a.txt" reports 5, needs a buffer of 6,
            // and is cut back to 5 afterwards.
            std::wstring name(length + 1, L'\0');
            DragQueryFileW(drop, i, name.data(), length + 1);
            name.resize(length);
            paths.push_back(to_utf8(name));
        }
        GlobalUnlock(medium.hGlobal);
    }
    // Also reached when the lock fails: GetData handed over the medium, which must be released
    // either way.
    ReleaseStgMedium(&medium);
    return paths;
}

} // namespace

DropTarget::DropTarget(HWND window, Listener listener) : m_window(window), m_listener(std::move(listener)) {}

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID iid, void** out) {
    if (!out) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DropTarget::AddRef() {
    return ++m_refs;
}

ULONG STDMETHODCALLTYPE DropTarget::Release() {
    // The count is kept in a local because m_refs is gone once the object has deleted itself.
    ULONG left = --m_refs;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
    try {
        auto paths = dropped_files(data);
        m_accepting = !paths.empty();
        if (effect) {
            *effect = m_accepting ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        }
        if (m_accepting) {
            raise(DragDropEvent::Kind::enter, std::move(paths), point);
        }
    } catch (...) {
        // Reading the names allocates and may throw; the drag is then refused, and later DragOver
        // calls raise nothing.
        m_accepting = false;
        if (effect) {
            *effect = DROPEFFECT_NONE;
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
    if (effect) {
        *effect = m_accepting ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    if (m_accepting) {
        raise(DragDropEvent::Kind::over, {}, point);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
    if (m_accepting) {
        raise(DragDropEvent::Kind::leave, {}, POINTL{});
    }
    m_accepting = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
    try {
        auto paths = dropped_files(data);
        if (effect) {
            *effect = paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        }
        if (!paths.empty()) {
            raise(DragDropEvent::Kind::drop, std::move(paths), point);
        }
    } catch (...) {
        if (effect) {
            *effect = DROPEFFECT_NONE;
        }
    }
    m_accepting = false;
    return S_OK;
}

void DropTarget::raise(DragDropEvent::Kind kind, std::vector<std::string> paths, POINTL point) noexcept {
    if (!m_listener) {
        return;
    }
    try {
        DragDropEvent event;
        event.kind = kind;
        event.paths = std::move(paths);
        event.position = POINT{point.x, point.y};
        if (kind != DragDropEvent::Kind::leave) {
            // OLE gives screen coordinates. A leave carries no point, so its position stays 0,0
            // instead of being converted into a meaningless offset.
            ScreenToClient(m_window, &event.position);
        }
        m_listener(event);
    } catch (...) {
        // A listener's failure never reaches the OLE drag-and-drop loop.
    }
}

} // namespace korvid::shell::win32
