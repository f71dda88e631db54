// Undo and Redo in the context menu of editable content, which the engine's menu lacks, and the closed
// menu's clean-up the toolkit needs.
#pragma once

#include "base/g_ptr.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace korvid::shell::gtk {

class EditMenu {
public:
    explicit EditMenu(WebKitWebView* view);
    EditMenu(const EditMenu&) = delete;
    EditMenu& operator=(const EditMenu&) = delete;

    // Puts Undo and Redo first in the menu of an editable field, available as the editor says.
    void add_to(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit);

private:
    g_ptr<GSimpleAction> m_undo;
    g_ptr<GSimpleAction> m_redo;
};

} // namespace korvid::shell::gtk
