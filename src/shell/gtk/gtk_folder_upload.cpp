// Folder uploads for `<input type=file webkitdirectory>`. WebKitGTK's file chooser request does not say
// that the input wants a folder, so a script of our own, in a script world the page cannot reach, tells
// the window when a click is about to open a folder input's chooser; the request that follows then gets
// a folder chooser. The engine cannot take the folder itself (its web process, inside its sandbox, does
// not see the user's files, so the folder would arrive as one empty entry named after it): it gets the
// files inside instead, found here.
#include "shell/folder_upload.h"
#include "shell/gtk/g_object_ptr.h"
#include "shell/gtk/gtk_keys.h"
#include "shell/gtk/gtk_texts.h"

#include <jsc/jsc.h>

#include <string>
#include <vector>

namespace korvid::shell::gtk {
namespace {

constexpr const char* script_world = "korvid-file-inputs";
constexpr const char* message_handler = "korvidFileInput";

// Runs in every frame. A click reaches a file input before its chooser opens (a label's click and a
// script's input.click() included), and its report reaches the window before the engine's request.
constexpr const char* file_input_script =
    "addEventListener('click', (event) => {"
    "  const input = event.composedPath()[0];"
    "  if (input instanceof HTMLInputElement && input.type === 'file')"
    "    webkit.messageHandlers.korvidFileInput.postMessage(input.hasAttribute('webkitdirectory'));"
    "}, true);";

struct FolderUploads {
    GtkWindow* window = nullptr;
    // What the last file input clicked asked for; a request is a folder's only right after such a click.
    bool folder_asked = false;
};

void on_file_input_clicked(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    static_cast<FolderUploads*>(data)->folder_asked =
        jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
}

void on_folder_chosen(GtkNativeDialog* dialog, int response, gpointer data) {
    auto request =
        g_object_ptr<WebKitFileChooserRequest>::adopt(static_cast<WebKitFileChooserRequest*>(data));
    auto folder = response == GTK_RESPONSE_ACCEPT
                      ? g_object_ptr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)))
                      : g_object_ptr<GFile>();
    char* path = folder ? g_file_get_path(folder.get()) : nullptr;
    if (path == nullptr) {
        webkit_file_chooser_request_cancel(request.get());
    } else {
        std::vector<std::string> files;
        for (const auto& file : files_in_folder(path)) {
            files.push_back(file.string());
        }
        g_free(path);
        std::vector<const char*> list;
        for (const auto& file : files) {
            list.push_back(file.c_str());
        }
        list.push_back(nullptr);
        webkit_file_chooser_request_select_files(request.get(), list.data());
    }
    g_object_unref(dialog);
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto& uploads = *static_cast<FolderUploads*>(data);
    if (!std::exchange(uploads.folder_asked, false)) {
        return FALSE; // the engine's own file chooser
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        std::string(texts::folder_chooser_title).c_str(), uploads.window,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::string(texts::folder_chooser_accept).c_str(), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_folder_chosen), g_object_ref(request));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return TRUE;
}

} // namespace

void add_folder_uploads(GtkWindow* window, WebKitWebView* view) {
    auto* uploads = new FolderUploads{window};
    g_object_set_data_full(G_OBJECT(window), "korvid-folder-uploads", uploads,
                           [](gpointer data) { delete static_cast<FolderUploads*>(data); });

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    auto* script = webkit_user_script_new_for_world(file_input_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, script_world,
                                                    nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, (std::string("script-message-received::") + message_handler).c_str(),
                     G_CALLBACK(on_file_input_clicked), uploads);
    webkit_user_content_manager_register_script_message_handler(content, message_handler, script_world);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), uploads);
}

} // namespace korvid::shell::gtk
