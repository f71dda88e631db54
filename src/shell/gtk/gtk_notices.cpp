#include "shell/gtk/gtk_notices.h"

#include "base/g_ptr.h"

namespace korvid::shell::gtk {
namespace {

constexpr const char* overlay_key = "korvid-notice-overlay";

GtkOverlay* notice_overlay(GtkWindow* window) {
    if (auto* overlay = static_cast<GtkOverlay*>(g_object_get_data(G_OBJECT(window), overlay_key))) {
        return overlay;
    }
    auto content = g_ptr<GtkWidget>::share(gtk_window_get_child(window));
    GtkWidget* overlay = gtk_overlay_new();
    if (content) {
        gtk_window_set_child(window, nullptr);
        gtk_overlay_set_child(GTK_OVERLAY(overlay), content.get());
    }
    gtk_window_set_child(window, overlay);
    g_object_set_data(G_OBJECT(window), overlay_key, overlay);
    return GTK_OVERLAY(overlay);
}

} // namespace

GtkBox* notice_column(GtkWindow* window, NoticeEdge edge) {
    const char* key = edge == NoticeEdge::top ? "korvid-notices-top" : "korvid-notices-bottom";
    if (auto* column = static_cast<GtkBox*>(g_object_get_data(G_OBJECT(window), key))) {
        return column;
    }
    GtkOverlay* overlay = notice_overlay(window);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    // Prompts sit in the middle of the upper edge, where a person looks for a question; downloads in
    // the lower right corner, as WebView2's download bubble does.
    gtk_widget_set_halign(column, edge == NoticeEdge::top ? GTK_ALIGN_CENTER : GTK_ALIGN_END);
    gtk_widget_set_valign(column, edge == NoticeEdge::top ? GTK_ALIGN_START : GTK_ALIGN_END);
    gtk_widget_set_margin_start(column, 12);
    gtk_widget_set_margin_end(column, 12);
    gtk_widget_set_margin_top(column, 12);
    gtk_widget_set_margin_bottom(column, 12);
    gtk_overlay_add_overlay(overlay, column);
    g_object_set_data(G_OBJECT(window), key, column);
    return GTK_BOX(column);
}

GtkWidget* notice_frame() {
    GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    // The theme's style for in-window notifications (a raised card with a shadow).
    gtk_widget_add_css_class(frame, "app-notification");
    return frame;
}

} // namespace korvid::shell::gtk
