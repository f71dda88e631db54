// Printing the page: GTK's print dialog over the window, then the engine prints with what the user chose.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace korvid::shell::gtk {

class PrintDialog {
public:
    PrintDialog(GtkWindow* window, WebKitWebView* view) : m_window(window), m_view(view) {}
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;

    // Shows the dialog, or brings the one already open forward.
    void show();

private:
    static void on_response(GtkDialog* dialog, int response, gpointer self);

    GtkWindow* m_window;
    WebKitWebView* m_view;
    GtkWindow* m_dialog = nullptr;
};

} // namespace korvid::shell::gtk
