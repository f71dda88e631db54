// The browser keys, mouse buttons, find bar and editing commands that WebView2 gives a Windows user by
// default and WebKitGTK leaves to the program; and folder uploads for inputs that ask for a folder.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace korvid::shell::gtk {

// Reload, back and forward, find in page (a find bar over the top of `window`'s content), print, undo
// and redo, by key and for the mouse's back and forward buttons, and Undo and Redo in the context menu of
// editable content. Call it once the window's content is in place. Keys go to the page first: these act
// only on keys it leaves unhandled.
void add_browser_keys(GtkWindow* window, WebKitWebView* view);
// For the view's handlers: a new document closes the find bar; an editable field's context menu gets
// Undo and Redo first (never stops the menu).
void keys_load_changed(WebKitWebView* view, WebKitLoadEvent event);
[[nodiscard]] bool keys_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit);

// The page's file inputs: `<input type=file webkitdirectory>` opens a folder chooser and hands the page
// the files inside; every other file input gets the file chooser the engine would show.
void add_folder_uploads(GtkWindow* window, WebKitWebView* view);

} // namespace korvid::shell::gtk
