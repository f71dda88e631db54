// File choosers for the page's file inputs, and folder uploads for `<input type=file webkitdirectory>`.
// WebKitGTK's file chooser request does not say that the input wants a folder, so a script of our own,
// in a script world the page cannot reach, notes what the last file input clicked asked for (a label's
// click and a script's input.click() reach the input as a click too); the window reads that note when
// the engine's request comes and shows a folder chooser or a file chooser. The engine cannot take the
// folder itself (its web process, inside its sandbox, does not see the user's files, so the folder would
// arrive as one empty entry named after it): it gets the files inside instead, found here. A file input
// in a frame of another site is not seen by the note: it gets the file chooser.
#include "base/g_ptr.h"
#include "shell/folder_upload.h"
#include "shell/gtk/gtk_closure.h"
#include "shell/gtk/gtk_keys.h"
#include "shell/gtk/gtk_script.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/gtk/webkit_kinds.h"

#include <jsc/jsc.h>

#include <memory>
#include <string>
#include <vector>

namespace korvid::shell::gtk {
namespace {

constexpr const char* script_world = "korvid-file-inputs";

// Runs in every frame. The note goes on the window's own global object of this world, which frames of
// the same site can reach.
constexpr const char* file_input_script =
    "addEventListener('click', (event) => {"
    "  const input = event.composedPath()[0];"
    "  if (!(input instanceof HTMLInputElement) || input.type !== 'file') return;"
    "  try { top.korvidFolderAsked = input.hasAttribute('webkitdirectory'); } catch (e) {}"
    "}, true);";
// Read once per request: a later chooser opened without a click is a file chooser.
constexpr const char* read_note = "(() => { const asked = window.korvidFolderAsked === true;"
                                  " window.korvidFolderAsked = false; return asked; })()";

struct FolderUploads {
    GtkWindow* window = nullptr;
    // Ends the reading of a note still under way when the window goes.
    g_ptr<GCancellable> cancellable = g_ptr<GCancellable>::adopt(g_cancellable_new());
    ~FolderUploads() { g_cancellable_cancel(cancellable.get()); }
};

void on_folder_chosen(GtkNativeDialog* dialog, int response, const g_ptr<WebKitFileChooserRequest>& request) {
    // The dialog's own reference, taken when it was made, goes with this answer.
    auto dialog_reference = g_ptr<GtkNativeDialog>::adopt(dialog);
    auto folder = response == GTK_RESPONSE_ACCEPT
                      ? g_ptr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)))
                      : g_ptr<GFile>();
    auto path = g_ptr<char>::adopt(folder ? g_file_get_path(folder.get()) : nullptr);
    if (!path) {
        webkit_file_chooser_request_cancel(request.get());
    } else {
        std::vector<std::string> files;
        for (const auto& file : files_in_folder(path.get())) {
            files.push_back(file.string());
        }
        std::vector<const char*> list;
        for (const auto& file : files) {
            list.push_back(file.c_str());
        }
        list.push_back(nullptr);
        webkit_file_chooser_request_select_files(request.get(), list.data());
    }
}

void on_files_chosen(GtkNativeDialog* dialog, int response, const g_ptr<WebKitFileChooserRequest>& request) {
    // The dialog's own reference, taken when it was made, goes with this answer.
    auto dialog_reference = g_ptr<GtkNativeDialog>::adopt(dialog);
    std::vector<std::string> files;
    if (response == GTK_RESPONSE_ACCEPT) {
        auto chosen = g_ptr<GListModel>::adopt(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog)));
        for (guint i = 0; i < g_list_model_get_n_items(chosen.get()); ++i) {
            auto file = g_ptr<GFile>::adopt(G_FILE(g_list_model_get_item(chosen.get(), i)));
            if (auto path = g_ptr<char>::adopt(g_file_get_path(file.get()))) {
                files.emplace_back(path.get());
            }
        }
    }
    if (files.empty()) {
        webkit_file_chooser_request_cancel(request.get());
    } else {
        std::vector<const char*> list;
        for (const auto& file : files) {
            list.push_back(file.c_str());
        }
        list.push_back(nullptr);
        webkit_file_chooser_request_select_files(request.get(), list.data());
    }
}

// The chooser the engine shows by itself, made here since the choice between the two is made after the
// engine's own handler would have run.
void choose_files(GtkWindow* window, WebKitFileChooserRequest* request) {
    const bool several = webkit_file_chooser_request_get_select_multiple(request);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        std::string(several ? texts::file_chooser_title_several : texts::file_chooser_title).c_str(), window,
        GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), several ? TRUE : FALSE);
    // The request waits for the answer: the connection holds it.
    connect<void(GtkNativeDialog*, int)>(
        dialog, "response",
        [request = g_ptr<WebKitFileChooserRequest>::share(request)](GtkNativeDialog* dialog, int response) {
            on_files_chosen(dialog, response, request);
        });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void choose_folder(GtkWindow* window, WebKitFileChooserRequest* request) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        std::string(texts::folder_chooser_title).c_str(), window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        std::string(texts::folder_chooser_accept).c_str(), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The request waits for the answer: the connection holds it.
    connect<void(GtkNativeDialog*, int)>(
        dialog, "response",
        [request = g_ptr<WebKitFileChooserRequest>::share(request)](GtkNativeDialog* dialog, int response) {
            on_folder_chosen(dialog, response, request);
        });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
    auto* uploads = static_cast<FolderUploads*>(data);
    auto asked = g_ptr<WebKitFileChooserRequest>::share(request);
    // Cancelled: the window is gone, and the request with it (the engine cancels a request it drops).
    evaluate_in_world(view, read_note, script_world, uploads->cancellable.get(),
                      [uploads, asked](g_ptr<JSCValue> value) {
                          const bool folder =
                              value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
                          if (folder) {
                              choose_folder(uploads->window, asked.get());
                          } else {
                              choose_files(uploads->window, asked.get());
                          }
                      });
    return TRUE;
}

} // namespace

void add_folder_uploads(GtkWindow* window, WebKitWebView* view) {
    auto* uploads = new FolderUploads{};
    uploads->window = window;
    g_object_set_data_full(G_OBJECT(window), "korvid-folder-uploads", uploads,
                           [](gpointer data) { delete static_cast<FolderUploads*>(data); });

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    auto script = g_ptr<WebKitUserScript>::adopt(webkit_user_script_new_for_world(
        file_input_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        script_world, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), uploads);
}

} // namespace korvid::shell::gtk
