// The shell's own drop target, registered in place of the engine's: it accepts file lists, reads the
// dropped files' names and raises the shell's drag-and-drop window events. The page never receives
// the dropped data.
#pragma once

#include "shell/win32/win32_backend.h"

// clang-format off
#include <windows.h> // first: the other system headers build on it
#include <ole2.h>
// clang-format on

#include <atomic>
#include <functional>

namespace korvid::shell::win32 {

class DropTarget final : public IDropTarget {
public:
    using Listener = std::function<void(const DragDropEvent&)>;

    // `window` is the window whose client coordinates the events carry.
    DropTarget(HWND window, Listener listener);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

private:
    ~DropTarget() = default;
    void raise(DragDropEvent::Kind kind, std::vector<std::string> paths, POINTL point) noexcept;

    std::atomic<ULONG> m_refs{1};
    HWND m_window;
    Listener m_listener;
    bool m_accepting = false;
};

} // namespace korvid::shell::win32
