#include "shell/gtk/gtk_print.h"

#include "base/g_ptr.h"

#include <gtk/gtkunixprint.h>

namespace korvid::shell::gtk {

void PrintDialog::on_response(GtkDialog* dialog, int response, gpointer self) {
    auto& print = *static_cast<PrintDialog*>(self);
    if (response == GTK_RESPONSE_OK) {
        auto* chosen = GTK_PRINT_UNIX_DIALOG(dialog);
        auto settings = g_ptr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(chosen));
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(chosen)) {
            gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
        }
        WebKitPrintOperation* operation = webkit_print_operation_new(print.m_view);
        webkit_print_operation_set_print_settings(operation, settings.get());
        webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(chosen));
        // The operation lives until the engine has finished with it, whatever the outcome.
        g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* self, gpointer) {
                             [[maybe_unused]] auto finished = g_ptr<WebKitPrintOperation>::adopt(self);
                         }),
                         nullptr);
        webkit_print_operation_print(operation);
    }
    print.m_dialog = nullptr;
    gtk_window_destroy(GTK_WINDOW(dialog));
}

// GTK's print dialog, run by the window rather than by webkit_print_operation_run_dialog: the engine's
// own runs a loop of its own until the dialog closes, and destroys the dialog a second time when it was
// closed with Escape or its close button. The engine then prints with what the user chose.
void PrintDialog::show() {
    if (m_dialog != nullptr) {
        gtk_window_present(m_dialog);
        return;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, m_window);
    auto* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_manual_capabilities(
        chooser,
        static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                          GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                          GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                                          GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // Closing only hides it: the response handler destroys it, once.
    gtk_window_set_hide_on_close(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
    m_dialog = GTK_WINDOW(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace korvid::shell::gtk
