// Downloads on Linux: WebKitGTK writes a download silently to the download folder; WebView2 shows its
// progress, a way to cancel, and the outcome with "Open" and "Show in folder". This file builds that on
// the engine's download signals, decides with the platform-free rules of shell/downloads.h which
// downloads the window takes at all, turns the service page's own blob: and data: downloads into
// downloads instead of refused navigations, and gives the context menu's save items a "Save As" dialog.
#include "shell/gtk/gtk_downloads.h"

#include "base/g_ptr.h"
#include "shell/downloads.h"
#include "shell/gtk/gtk_closure.h"
#include "shell/gtk/gtk_notices.h"
#include "shell/gtk/gtk_texts.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <set>
#include <string>
#include <string_view>

namespace korvid::shell::gtk {
namespace {

constexpr const char* view_key = "korvid-downloads";
constexpr const char* download_key = "korvid-download";
constexpr const char* session_key = "korvid-downloads-connected";

// Paths of downloads in progress: a second download of the same name must not pick a path the first
// one will write only once it completes.
std::set<std::string>& reserved_paths() {
    static std::set<std::string> paths;
    return paths;
}

// What the downloads of one web view share. Owned by the web view.
struct ViewDownloads {
    GtkWindow* window;
    WebKitWebView* view;
    policy::Rule rule;
    opener::Opener opener;
    // Addresses of downloads whose navigation a click or key of the user started, from the navigation's
    // answer (or its link) until the download starts.
    std::multiset<std::string> user_started{};
    // Addresses the user chose a context menu's save item for: those downloads ask where.
    std::multiset<std::string> save_as{};
};

// One download, from its start to its end. Owned by the WebKitDownload (freed with it); its notice
// outlives it with data of its own.
struct Download {
    ViewDownloads* owner;
    WebKitDownload* download;
    bool user_action = false;
    bool ask_where = false;
    bool refused = false;
    bool failed = false;
    // The user chose to replace a file that was there: a failure must not take it away.
    bool replaces_file = false;
    std::string path{};
    std::string name{};
    GtkWidget* notice = nullptr;
    GtkWidget* label = nullptr;
    GtkWidget* progress = nullptr;
    GtkWidget* buttons = nullptr;
};

// What a finished download's buttons need once the download itself is gone.
struct FinishedNotice {
    opener::Opener opener;
    std::string path;
    std::string name;
    GtkWidget* label;
};

std::string text_of(std::string_view text, std::string_view name) {
    return texts::filled(text, "name", name);
}

bool take_one(std::multiset<std::string>& addresses, const std::string& address) {
    auto found = addresses.find(address);
    if (found == addresses.end()) {
        return false;
    }
    addresses.erase(found);
    return true;
}

// The document that asked for the download is of its address's own origin, or only the client asked:
// the engine's Sec-Fetch-Site, which no page can set.
bool same_origin_request(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* site = headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Site") : nullptr;
    return site != nullptr && (std::string_view(site) == "same-origin" || std::string_view(site) == "none");
}

std::string window_address(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr ? uri : "";
}

std::string request_address(WebKitDownload* download) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    return uri != nullptr ? uri : "";
}

// ---- notices ----

void remove_notice(GtkWidget* notice) {
    if (GtkWidget* column = gtk_widget_get_parent(notice)) {
        gtk_box_remove(GTK_BOX(column), notice);
    }
}

GtkWidget* add_button(GtkWidget* box, std::string_view label) {
    GtkWidget* button = gtk_button_new_with_label(std::string(label).c_str());
    gtk_box_append(GTK_BOX(box), button);
    return button;
}

void add_dismiss(GtkWidget* buttons, GtkWidget* notice) {
    GtkWidget* dismiss = gtk_button_new_from_icon_name("window-close-symbolic");
    gtk_widget_set_tooltip_text(dismiss, std::string(texts::notice_dismiss).c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(dismiss), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(texts::notice_dismiss).c_str(), -1);
    gtk_widget_add_css_class(dismiss, "flat");
    g_signal_connect_swapped(dismiss, "clicked", G_CALLBACK(remove_notice), notice);
    gtk_box_append(GTK_BOX(buttons), dismiss);
}

void show_progress_notice(Download& d) {
    d.notice = notice_frame();
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_size_request(column, 320, -1);
    d.label = gtk_label_new(text_of(texts::download_in_progress, d.name).c_str());
    gtk_label_set_xalign(GTK_LABEL(d.label), 0);
    gtk_label_set_wrap(GTK_LABEL(d.label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(d.label), 48);
    d.progress = gtk_progress_bar_new();
    gtk_box_append(GTK_BOX(column), d.label);
    gtk_box_append(GTK_BOX(column), d.progress);
    gtk_box_append(GTK_BOX(d.notice), column);
    d.buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_valign(d.buttons, GTK_ALIGN_CENTER);
    GtkWidget* cancel = add_button(d.buttons, texts::download_cancel);
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(webkit_download_cancel), d.download);
    gtk_box_append(GTK_BOX(d.notice), d.buttons);
    gtk_box_append(notice_column(d.owner->window, NoticeEdge::bottom), d.notice);
}

// Replaces the in-progress parts of the notice (progress bar, Cancel) by the outcome.
GtkWidget* settle_notice(Download& d, const std::string& text) {
    if (d.notice == nullptr) {
        show_progress_notice(d);
    }
    gtk_label_set_text(GTK_LABEL(d.label), text.c_str());
    gtk_widget_set_visible(d.progress, FALSE);
    while (GtkWidget* child = gtk_widget_get_first_child(d.buttons)) {
        gtk_box_remove(GTK_BOX(d.buttons), child);
    }
    return d.buttons;
}

// Hands a file:// address of `path` to the desktop's default handler: the file is opened by the
// program the user chose for its type, never run by us.
void hand_off(FinishedNotice& notice, const std::string& path) {
    auto uri = g_ptr<char>::adopt(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) {
        return;
    }
    if (auto error = notice.opener.open_url(uri.get())) {
        gtk_label_set_text(
            GTK_LABEL(notice.label),
            texts::filled(text_of(texts::download_open_failed, notice.name), "reason", error->message)
                .c_str());
    }
}

void show_completion(Download& d) {
    GtkWidget* buttons = settle_notice(d, text_of(texts::download_complete, d.name));
    auto* finished = new FinishedNotice{d.owner->opener, d.path, d.name, d.label};
    GtkWidget* open = add_button(buttons, texts::download_open);
    g_signal_connect_data(
        open, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
            auto& notice = *static_cast<FinishedNotice*>(data);
            hand_off(notice, notice.path);
        }),
        finished, [](gpointer data, GClosure*) { delete static_cast<FinishedNotice*>(data); },
        GConnectFlags{});
    GtkWidget* folder = add_button(buttons, texts::download_show_in_folder);
    g_signal_connect(folder, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         auto& notice = *static_cast<FinishedNotice*>(data);
                         auto parent = g_ptr<char>::adopt(g_path_get_dirname(notice.path.c_str()));
                         hand_off(notice, parent.get());
                     }),
                     finished);
    add_dismiss(buttons, d.notice);
}

void show_failure(Download& d, const std::string& text) {
    add_dismiss(settle_notice(d, text), d.notice);
}

std::string failure_text(const Download& d, const GError* error) {
    std::string_view text = texts::download_failed_other;
    if (error->domain == WEBKIT_DOWNLOAD_ERROR) {
        if (error->code == WEBKIT_DOWNLOAD_ERROR_NETWORK) {
            text = texts::download_failed_network;
        } else if (error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) {
            text = texts::download_failed_destination;
        }
    }
    return texts::filled(text_of(text, d.name), "reason", error->message != nullptr ? error->message : "");
}

// ---- the download's life ----

void release(Download& d) {
    if (!d.path.empty()) {
        reserved_paths().erase(d.path);
    }
}

// Nothing of a download that did not complete stays on the disk: neither the file nor the engine's
// intermediate file beside it.
void remove_partial(const Download& d) {
    if (d.path.empty()) {
        return;
    }
    for (const std::string& path : {d.path, d.path + ".wkdownload"}) {
        struct stat status {};
        if (path == d.path && d.replaces_file) {
            continue;
        }
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            g_unlink(path.c_str());
        }
    }
}

void start_writing(Download& d, std::string path) {
    d.path = std::move(path);
    struct stat status {};
    d.replaces_file = ::lstat(d.path.c_str(), &status) == 0;
    reserved_paths().insert(d.path);
    d.name = g_ptr<char>::adopt(g_path_get_basename(d.path.c_str())).get();
    webkit_download_set_destination(d.download, d.path.c_str());
    show_progress_notice(d);
}

bool path_taken(const std::string& path) {
    struct stat status {};
    return reserved_paths().contains(path) || ::lstat(path.c_str(), &status) == 0 ||
           ::lstat((path + ".wkdownload").c_str(), &status) == 0;
}

void ask_where(Download& d, const std::string& folder, const std::string& name) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        std::string(texts::save_dialog_title).c_str(), d.owner->window, GTK_FILE_CHOOSER_ACTION_SAVE,
        std::string(texts::save_dialog_accept).c_str(), std::string(texts::save_dialog_cancel).c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto folder_file = g_ptr<GFile>::adopt(g_file_new_for_path(folder.c_str()));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder_file.get(), nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    // The download waits for the answer: the connection holds it, so an answer never finds it gone.
    connect<void(GtkNativeDialog*, int)>(
        chooser, "response",
        [held = g_ptr<WebKitDownload>::share(d.download)](GtkNativeDialog* dialog, int response) {
            // The dialog's own reference, taken when it was made, goes with this answer.
            auto dialog_reference = g_ptr<GtkNativeDialog>::adopt(dialog);
            WebKitDownload* download = held.get();
            auto* d = static_cast<Download*>(g_object_get_data(G_OBJECT(download), download_key));
            auto file = g_ptr<GFile>::adopt(response == GTK_RESPONSE_ACCEPT
                                                ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))
                                                : nullptr);
            auto path = g_ptr<char>::adopt(file ? g_file_get_path(file.get()) : nullptr);
            if (d != nullptr && path) {
                // The dialog asked before replacing a file the user picked.
                webkit_download_set_allow_overwrite(download, TRUE);
                start_writing(*d, path.get());
            } else {
                webkit_download_cancel(download);
            }
        });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

gboolean on_decide_destination(WebKitDownload*, char* suggested, gpointer data) {
    auto& d = *static_cast<Download*>(data);
    const std::string address = request_address(d.download);
    const std::string window = window_address(d.owner->view);
    if (!downloads::is_services_own(
            {address, window, same_origin_request(webkit_download_get_request(d.download)), d.user_action},
            d.owner->rule)) {
        d.refused = true;
        webkit_download_cancel(d.download);
        return TRUE;
    }
    const std::string name = downloads::safe_file_name(suggested != nullptr ? suggested : "");
    const char* desktop_folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::string folder = downloads::download_folder(
        desktop_folder != nullptr ? std::optional<std::string_view>(desktop_folder) : std::nullopt,
        g_get_home_dir());
    g_mkdir_with_parents(folder.c_str(), 0755);
    const auto unique = downloads::unique_file_name(
        name, [&](std::string_view candidate) { return path_taken(folder + "/" + std::string(candidate)); });
    if (d.ask_where) {
        ask_where(d, folder, unique.value_or(name));
        return TRUE;
    }
    if (!unique) {
        d.name = name;
        d.failed = true;
        show_failure(d, text_of(texts::download_failed_no_name, name));
        webkit_download_cancel(d.download);
        return TRUE;
    }
    start_writing(d, folder + "/" + *unique);
    return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer data) {
    auto& d = *static_cast<Download*>(data);
    if (d.progress == nullptr) {
        return;
    }
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (response != nullptr && webkit_uri_response_get_content_length(response) > 0) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d.progress),
                                      webkit_download_get_estimated_progress(download));
    } else {
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(d.progress));
    }
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
    auto& d = *static_cast<Download*>(data);
    if (d.failed) {
        return;
    }
    d.failed = true;
    remove_partial(d);
    release(d);
    if (d.refused || g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        if (d.notice != nullptr) {
            remove_notice(d.notice);
        }
        return;
    }
    show_failure(d, failure_text(d, error));
}

void on_finished(WebKitDownload*, gpointer data) {
    auto& d = *static_cast<Download*>(data);
    if (d.failed) {
        return;
    }
    release(d);
    show_completion(d);
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto* owner =
        view != nullptr ? static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(view), view_key)) : nullptr;
    if (owner == nullptr) {
        // Not a window's download (none of ours starts any other): nothing is written.
        webkit_download_cancel(download);
        return;
    }
    auto* d = new Download{owner, download};
    const std::string address = request_address(download);
    if (auto found = owner->save_as.find(address); found != owner->save_as.end()) {
        owner->save_as.erase(found);
        d->ask_where = true;
        d->user_action = true;
    } else {
        d->user_action = take_one(owner->user_started, address);
    }
    g_object_set_data_full(G_OBJECT(download), download_key, d,
                           [](gpointer data) { delete static_cast<Download*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), d);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), d);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), d);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), d);
}

// ---- what starts downloads ----

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (headers == nullptr) {
        return false;
    }
    const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
    if (disposition == nullptr) {
        return false;
    }
    std::string_view value = disposition;
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    return value.size() >= 10 && g_ascii_strncasecmp(value.data(), "attachment", 10) == 0;
}

} // namespace

bool take_response_as_download(WebKitWebView* view, WebKitPolicyDecision* decision, bool user_started) {
    auto* owner = static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(view), view_key));
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (owner == nullptr ||
        (!is_attachment(webkit_response_policy_decision_get_response(response_decision)) &&
         webkit_response_policy_decision_is_mime_type_supported(response_decision))) {
        return false;
    }
    if (user_started) {
        owner->user_started.insert(
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision)));
    }
    webkit_policy_decision_download(decision);
    return true;
}

namespace {

// ---- the context menu's save items ----

void save_as(ViewDownloads& owner, const char* uri) {
    if (uri == nullptr || *uri == '\0') {
        return;
    }
    owner.save_as.insert(uri);
    auto download = g_ptr<WebKitDownload>::adopt(webkit_web_view_download_uri(owner.view, uri));
    (void)download;
}

} // namespace

// The engine's items download silently into the download folder; ours ask where, as "Save As" does.
bool downloads_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    auto* found = static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(view), view_key));
    if (found == nullptr) {
        return false;
    }
    ViewDownloads& owner = *found;
    guint position = 0;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; ++position) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        item = item->next;
        const char* uri = nullptr;
        std::string_view label;
        switch (webkit_context_menu_item_get_stock_action(entry)) {
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            uri = webkit_hit_test_result_get_link_uri(hit);
            label = texts::save_link_as;
            break;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            uri = webkit_hit_test_result_get_image_uri(hit);
            label = texts::save_image_as;
            break;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
            uri = webkit_hit_test_result_get_media_uri(hit);
            label = texts::save_video_as;
            break;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            uri = webkit_hit_test_result_get_media_uri(hit);
            label = texts::save_audio_as;
            break;
        default:
            continue;
        }
        auto action =
            g_ptr<GSimpleAction>::adopt(g_simple_action_new("korvid-save-as", G_VARIANT_TYPE_STRING));
        g_signal_connect(
            action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
                save_as(*static_cast<ViewDownloads*>(data), g_variant_get_string(parameter, nullptr));
            }),
            &owner);
        WebKitContextMenuItem* replacement =
            webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), std::string(label).c_str(),
                                                      g_variant_new_string(uri != nullptr ? uri : ""));
        webkit_context_menu_remove(menu, entry);
        webkit_context_menu_insert(menu, replacement, static_cast<int>(position));
    }
    return false;
}

bool take_link_as_download(WebKitWebView* view, WebKitPolicyDecision* decision,
                           WebKitNavigationAction* action) {
    auto* owner = static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(view), view_key));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (owner == nullptr || uri == nullptr ||
        webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        return false;
    }
    // Only a link (an <a download> the page clicks, or the user does) becomes a download: a frame that
    // shows a blob: or data: document of the page's (a preview) loads it as before.
    const std::string_view address = uri;
    const bool user = webkit_navigation_action_is_user_gesture(action) != FALSE;
    if (!(address.starts_with("blob:") || address.starts_with("data:")) ||
        !downloads::is_services_own({address, window_address(view), false, user}, owner->rule)) {
        return false;
    }
    if (user) {
        owner->user_started.insert(uri);
    }
    webkit_policy_decision_download(decision);
    return true;
}

void attach_downloads(GtkWindow* window, WebKitWebView* view, const opener::Opener& opener,
                      policy::Rule rule) {
    auto* owner = new ViewDownloads{window, view, std::move(rule), opener};
    g_object_set_data_full(G_OBJECT(view), view_key, owner,
                           [](gpointer data) { delete static_cast<ViewDownloads*>(data); });

    WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
    if (g_object_get_data(G_OBJECT(session), session_key) == nullptr) {
        g_object_set_data(G_OBJECT(session), session_key, GINT_TO_POINTER(1));
        g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
    }
}

} // namespace korvid::shell::gtk
