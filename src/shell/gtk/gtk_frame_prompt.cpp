#include "shell/gtk/gtk_frame_prompt.h"

#include "policy/navigation.h"
#include "shell/gtk/gtk_texts.h"

#include <gtk/gtk.h>

#include <string_view>

namespace korvid::shell::gtk {
namespace {

// The question for each program of the desktop a frame's address may be offered to; none for any other
// address.
std::string_view question_for(std::string_view address) {
    auto url = url::Url::parse(address);
    switch (url ? policy::handler_for(url->scheme()) : policy::Handler::none) {
    case policy::Handler::mail:
        return texts::open_in_mail;
    case policy::Handler::phone:
        return texts::open_in_phone;
    case policy::Handler::messages:
        return texts::open_in_messages;
    case policy::Handler::browser:
    case policy::Handler::none:
        break;
    }
    return {};
}

struct Offer {
    std::string address;
    opener::Opener opener;
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* offer = static_cast<Offer*>(data);
    // The engine's own business, as on Windows, where the engine asks and hands off itself: a failed
    // hand-off is not reported.
    if (response == GTK_RESPONSE_ACCEPT) {
        (void)offer->opener.open_url(offer->address);
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
}

} // namespace

void offer_to_desktop(WebKitWebView* view, const std::string& address, const opener::Opener& opener) {
    const std::string_view question = question_for(address);
    if (question.empty()) {
        return;
    }
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view)));
    GtkWidget* dialog = gtk_message_dialog_new(
        window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", std::string(question).c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", address.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(texts::cancel_button).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(texts::open_button).c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_response), new Offer{address, opener},
        [](gpointer data, GClosure*) { delete static_cast<Offer*>(data); }, GConnectFlags{});
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace korvid::shell::gtk
