// Permission requests on Linux: without a handler WebKitGTK refuses every request at once while the
// Permissions API says "prompt"; WebView2 asks the user and remembers the answer in its profile. This
// file asks in the window, keeps the answers in a file of the client's own inside the engine's data
// folder (format in site_permissions.h), answers permission queries from the same answers, and raises
// the window when the user clicks one of its notifications on the desktop.
//
// WebKitGTK does not say which frame a request comes from: a request is the window's document's, as
// Chromium attributes a permission a page delegates to its frames to the page. The engine itself keeps
// frames from other sites from asking unless the page delegates the permission to them.
#include "shell/gtk/gtk_permissions.h"

#include "base/g_ptr.h"
#include "shell/gtk/gtk_activation.h"
#include "shell/gtk/gtk_notices.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/shell.h"
#include "shell/site_permissions.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvid::shell::gtk {
namespace {

using permissions::Answer;
using permissions::Permission;

constexpr const char* store_key = "korvid-permission-store";
constexpr const char* view_key = "korvid-permissions";

// The answers of the profile, shared by every web view of its network session.
struct Answers {
    std::string service_host;
    std::string file; // empty for a profile that keeps nothing on disk
    permissions::Store store;
    mutable bool failure_said = false;

    void save() const {
        if (file.empty()) {
            return;
        }
        const std::string text = store.serialize();
        GError* raw_error = nullptr;
        const bool saved =
            g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                     G_FILE_SET_CONTENTS_CONSISTENT, 0600, &raw_error);
        auto error = g_ptr<GError>::adopt(raw_error);
        // The answers hold for the session either way; a disk that refuses them is said once.
        if (!saved && !std::exchange(failure_said, true)) {
            write_stderr(
                texts::filled(texts::permissions_save_failed, "reason", error ? error.get()->message : "") +
                "\n");
        }
    }
};

struct Pending {
    g_ptr<WebKitPermissionRequest> request;
    std::string origin;
    std::vector<Permission> permissions;
};

// The requests of one web view waiting for the user, the first one on screen. Owned by the web view.
struct ViewPermissions {
    GtkWindow* window;
    WebKitWebView* view;
    Answers* answers;
    std::deque<Pending> queue{};
    GtkWidget* prompt = nullptr;
};

// What the request asks for; nothing for requests no site is ever granted (storage access for a
// frame of another site, media plug-in installation, and kinds this client does not know).
std::vector<Permission> requested(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        return {Permission::notifications};
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        return {Permission::geolocation};
    }
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media)) {
            return {Permission::display_capture};
        }
        std::vector<Permission> devices;
        if (webkit_user_media_permission_is_for_video_device(media)) {
            devices.push_back(Permission::camera);
        }
        if (webkit_user_media_permission_is_for_audio_device(media)) {
            devices.push_back(Permission::microphone);
        }
        return devices;
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        return {Permission::clipboard_read};
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        return {Permission::device_info};
    }
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
        return {Permission::media_key_system};
    }
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
        return {Permission::pointer_lock};
    }
    return {};
}

// The sentence that asks for `asked`.
std::string_view question(const std::vector<Permission>& asked) {
    if (asked.size() == 2) {
        return texts::permission_camera_microphone;
    }
    switch (asked.front()) {
    case Permission::notifications:
        return texts::permission_notifications;
    case Permission::geolocation:
        return texts::permission_geolocation;
    case Permission::camera:
        return texts::permission_camera;
    case Permission::microphone:
        return texts::permission_microphone;
    case Permission::display_capture:
        return texts::permission_display_capture;
    case Permission::clipboard_read:
        return texts::permission_clipboard_read;
    case Permission::media_key_system:
        return texts::permission_media_key_system;
    case Permission::pointer_lock:
    case Permission::device_info:
        break;
    }
    return texts::permission_pointer_lock;
}

// The remembered answer to everything `asked`, when there is one: any blocked part blocks the whole.
std::optional<Answer> remembered(const Answers& answers, const std::string& origin,
                                 const std::vector<Permission>& asked) {
    if (!permissions::may_be_granted(origin, answers.service_host)) {
        return Answer::block;
    }
    // The names of the cameras and microphones are what a site already granted one of them sees, as in
    // Chromium; they are never asked for on their own.
    if (asked == std::vector{Permission::device_info}) {
        const bool granted = answers.store.get(origin, Permission::camera) == Answer::allow ||
                             answers.store.get(origin, Permission::microphone) == Answer::allow;
        return granted ? Answer::allow : Answer::block;
    }
    bool all_allowed = true;
    for (Permission permission : asked) {
        const auto answer = answers.store.get(origin, permission);
        if (answer == Answer::block) {
            return Answer::block;
        }
        all_allowed = all_allowed && answer == Answer::allow;
    }
    return all_allowed ? std::optional(Answer::allow) : std::nullopt;
}

void settle(WebKitPermissionRequest* request, Answer answer) {
    if (answer == Answer::allow) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
}

// The remembered notification answers, for web processes that start from now on: the engine answers
// Notification.permission and requestPermission() from these without asking.
void initialize_notifications(WebKitWebContext* context, const Answers& answers) {
    GList* allowed = nullptr;
    GList* blocked = nullptr;
    for (const auto& [key, answer] : answers.store.entries()) {
        if (key.second != Permission::notifications) {
            continue;
        }
        const bool allow =
            answer == Answer::allow && permissions::may_be_granted(key.first, answers.service_host);
        WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(key.first.c_str());
        if (allow) {
            allowed = g_list_prepend(allowed, origin);
        } else {
            blocked = g_list_prepend(blocked, origin);
        }
    }
    webkit_web_context_initialize_notification_permissions(context, allowed, blocked);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void show_next(ViewPermissions& state);

void answer_front(ViewPermissions& state, Answer answer) {
    if (state.queue.empty()) {
        return;
    }
    Pending pending = std::move(state.queue.front());
    state.queue.pop_front();
    for (Permission permission : pending.permissions) {
        state.answers->store.set(pending.origin, permission, answer);
    }
    state.answers->save();
    settle(pending.request.get(), answer);
    if (state.prompt != nullptr) {
        gtk_box_remove(GTK_BOX(gtk_widget_get_parent(state.prompt)), state.prompt);
        state.prompt = nullptr;
    }
    show_next(state);
}

void show_next(ViewPermissions& state) {
    // Requests the answer just given has settled go without a prompt.
    while (!state.queue.empty()) {
        const Pending& front = state.queue.front();
        const auto answer = remembered(*state.answers, front.origin, front.permissions);
        if (!answer) {
            break;
        }
        settle(front.request.get(), *answer);
        state.queue.pop_front();
    }
    if (state.queue.empty() || state.prompt != nullptr) {
        return;
    }
    const Pending& front = state.queue.front();
    state.prompt = notice_frame();
    GtkWidget* label =
        gtk_label_new(texts::filled(question(front.permissions), "origin", front.origin).c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(state.prompt), label);
    GtkWidget* allow = gtk_button_new_with_label(std::string(texts::permission_allow).c_str());
    GtkWidget* block = gtk_button_new_with_label(std::string(texts::permission_block).c_str());
    gtk_widget_add_css_class(allow, "suggested-action");
    g_signal_connect(allow, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         answer_front(*static_cast<ViewPermissions*>(data), Answer::allow);
                     }),
                     &state);
    g_signal_connect(block, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         answer_front(*static_cast<ViewPermissions*>(data), Answer::block);
                     }),
                     &state);
    gtk_box_append(GTK_BOX(state.prompt), allow);
    gtk_box_append(GTK_BOX(state.prompt), block);
    gtk_box_append(notice_column(state.window, NoticeEdge::top), state.prompt);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto& state = *static_cast<ViewPermissions*>(data);
    const auto asked = requested(request);
    const char* uri = webkit_web_view_get_uri(view);
    std::string origin = permissions::origin_of(uri != nullptr ? uri : "");
    if (asked.empty()) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    if (const auto answer = remembered(*state.answers, origin, asked)) {
        settle(request, *answer);
        return TRUE;
    }
    state.queue.push_back({g_ptr<WebKitPermissionRequest>::share(request), std::move(origin), asked});
    show_next(state);
    return TRUE;
}

} // namespace

// A new document in the window: what the old one asked is refused, and its prompt goes.
void permissions_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
    auto* found = static_cast<ViewPermissions*>(g_object_get_data(G_OBJECT(view), view_key));
    if (found == nullptr || event != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    ViewPermissions& state = *found;
    for (Pending& pending : state.queue) {
        webkit_permission_request_deny(pending.request.get());
    }
    state.queue.clear();
    if (state.prompt != nullptr) {
        gtk_box_remove(GTK_BOX(gtk_widget_get_parent(state.prompt)), state.prompt);
        state.prompt = nullptr;
    }
}

namespace {

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
    const auto& answers = *static_cast<const ViewPermissions*>(data)->answers;
    const auto permission = permissions::from_name(webkit_permission_state_query_get_name(query));
    if (!permission) {
        return FALSE; // the engine's own answer for what no request of ours covers
    }
    auto origin = g_ptr<char>::adopt(
        webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query)));
    const auto answer = remembered(answers, origin ? origin.get() : "null", {*permission});
    webkit_permission_state_query_finish(query, !answer                    ? WEBKIT_PERMISSION_STATE_PROMPT
                                                : *answer == Answer::allow ? WEBKIT_PERMISSION_STATE_GRANTED
                                                                           : WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

// The desktop's notification service names the start-up token of a click on a notification just before
// it reports the click itself (ActivationToken, then ActionInvoked). The engine follows only the click;
// the token is taken here, on the same bus connection, so it has come in when the engine reports the
// click. On Wayland a window comes forward only with such a token.
struct NotificationClicks {
    bool asked = false;
    g_ptr<GDBusConnection> bus;
    std::string token;
};

void on_activation_token(GDBusConnection*, const char*, const char*, const char*, const char*,
                         GVariant* parameters, gpointer);

// Subscribes to the tokens once, asynchronously: the engine may be connecting to the same (shared)
// bus connection at this moment, and a synchronous connect would wait for it on this very loop.
NotificationClicks& notification_clicks() {
    static NotificationClicks clicks;
    if (!clicks.asked) {
        clicks.asked = true;
        g_bus_get(
            G_BUS_TYPE_SESSION, nullptr,
            +[](GObject*, GAsyncResult* result, gpointer) {
                auto bus = g_ptr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
                if (!bus) {
                    return;
                }
                g_dbus_connection_signal_subscribe(
                    bus.get(), "org.freedesktop.Notifications", "org.freedesktop.Notifications",
                    "ActivationToken", "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                    on_activation_token, nullptr, nullptr);
                notification_clicks().bus = std::move(bus);
            },
            nullptr);
    }
    return clicks;
}

void on_activation_token(GDBusConnection*, const char*, const char*, const char*, const char*,
                         GVariant* parameters, gpointer) {
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const char* token = nullptr;
        g_variant_get(parameters, "(u&s)", nullptr, &token);
        notification_clicks().token = token;
    }
}

// The engine puts the notification on the desktop itself; a click on it brings the window forward, with
// the click's token where the desktop gave one.
gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
    static_cast<void>(notification_clicks());
    g_signal_connect_swapped(notification, "clicked", G_CALLBACK(+[](GtkWindow* window) {
                                 bring_forward(window, std::exchange(notification_clicks().token, {}));
                             }),
                             static_cast<ViewPermissions*>(data)->window);
    return FALSE;
}

// The numbers of the first skipped lines, as the report names them.
std::string skipped_lines(const permissions::Reading& reading) {
    std::string lines;
    for (const std::size_t number : reading.skipped_lines) {
        lines += (lines.empty() ? "" : ", ") + std::to_string(number);
    }
    if (reading.skipped > reading.skipped_lines.size()) {
        lines += texts::filled(texts::permissions_and_more, "count",
                               std::to_string(reading.skipped - reading.skipped_lines.size()));
    }
    return lines;
}

// Reads the answers file, mapped rather than copied (whatever its size), and says once what of it was
// skipped. A file that is missing or cannot be read holds no answers.
void load(Answers& answers) {
    auto mapped = g_ptr<GMappedFile>::adopt(g_mapped_file_new(answers.file.c_str(), FALSE, nullptr));
    if (!mapped) {
        return;
    }
    // An empty file maps to no contents at all.
    const char* contents = g_mapped_file_get_contents(mapped.get());
    const std::size_t length = g_mapped_file_get_length(mapped.get());
    auto reading = permissions::Store::read(contents != nullptr ? std::string_view(contents, length) : "");
    answers.store = std::move(reading.store);
    if (reading.skipped > 0) {
        const std::string report = texts::filled(texts::permissions_skipped, "lines", skipped_lines(reading));
        write_stderr(texts::filled(report, "file", answers.file) + "\n");
    }
}

Answers& profile_answers(WebKitWebView* view, const std::string& service_host) {
    WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
    if (auto* answers = static_cast<Answers*>(g_object_get_data(G_OBJECT(session), store_key))) {
        return *answers;
    }
    auto* answers = new Answers{service_host, {}, {}};
    WebKitWebsiteDataManager* data = webkit_network_session_get_website_data_manager(session);
    const char* folder = webkit_network_session_is_ephemeral(session)
                             ? nullptr
                             : webkit_website_data_manager_get_base_data_directory(data);
    if (folder != nullptr) {
        auto file = g_ptr<char>::adopt(g_build_filename(folder, permissions_file_name, nullptr));
        answers->file = file.get();
        load(*answers);
    }
    g_object_set_data_full(G_OBJECT(session), store_key, answers,
                           [](gpointer data) { delete static_cast<Answers*>(data); });
    return *answers;
}

} // namespace

void attach_permissions(GtkWindow* window, WebKitWebView* view, std::string service_host) {
    Answers& answers = profile_answers(view, service_host);
    auto* state = new ViewPermissions{window, view, &answers};
    g_object_set_data_full(G_OBJECT(view), view_key, state,
                           [](gpointer data) { delete static_cast<ViewPermissions*>(data); });
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), state);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), state);
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), state);

    WebKitWebContext* context = webkit_web_view_get_context(view);
    if (g_object_get_data(G_OBJECT(context), store_key) == nullptr) {
        g_object_set_data(G_OBJECT(context), store_key, &answers);
        g_signal_connect(context, "initialize-notification-permissions",
                         G_CALLBACK(+[](WebKitWebContext* context, gpointer data) {
                             initialize_notifications(context, *static_cast<const Answers*>(data));
                         }),
                         &answers);
    }
}

} // namespace korvid::shell::gtk
