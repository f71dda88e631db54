// The engine tells when the web process stops answering its messages (is-web-process-responsive): it
// notices only while it waits for an answer (input, a load, a resize), after three seconds of its own.
// The rule (shell/recovery.h) then says when the notice shows and goes; here it is a notice in the
// window. Reload ends the stuck process first, since a process busy in a script never gets to a reload
// sent to it, and then asks for the engine's reload, which the navigation policy decides.
#include "shell/gtk/gtk_unresponsive.h"

#include "shell/gtk/gtk_notices.h"
#include "shell/gtk/gtk_policy.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/recovery.h"

#include <chrono>
#include <string>

namespace korvid::shell::gtk {
namespace {

constexpr const char* watch_key = "korvid-responsiveness";

// How long WebKitGTK waits for an answer before it calls its web process unresponsive.
constexpr std::chrono::milliseconds engine_waits{3000};

struct Watch {
    Watch() = default;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() {
        if (timer != 0) {
            g_source_remove(timer);
        }
    }

    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    UnresponsivePage rule;
    guint timer = 0;
    GtkWidget* notice = nullptr;
};

void stop_timer(Watch& watch) {
    if (watch.timer != 0) {
        g_source_remove(watch.timer);
        watch.timer = 0;
    }
}

void remove_notice(Watch& watch) {
    if (watch.notice != nullptr) {
        gtk_box_remove(GTK_BOX(gtk_widget_get_parent(watch.notice)), watch.notice);
        watch.notice = nullptr;
    }
}

void show_notice(Watch& watch);

gboolean on_notice_due(gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    watch.timer = 0;
    if (watch.rule.on_notice_due()) {
        show_notice(watch);
    }
    return G_SOURCE_REMOVE;
}

void start_timer(Watch& watch, std::chrono::milliseconds delay) {
    stop_timer(watch);
    watch.timer = g_timeout_add(static_cast<guint>(delay.count()), on_notice_due, &watch);
}

void on_wait(GtkButton*, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    remove_notice(watch);
    start_timer(watch, watch.rule.on_wait());
}

void on_reload(GtkButton*, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    watch.rule.on_reload();
    stop_timer(watch);
    remove_notice(watch);
    WebKitWebView* view = watch.view;
    // The window's own reload (reload_window): the page's entry, in a new process, decided by the
    // navigation policy.
    webkit_web_view_terminate_web_process(view);
    reload_window(view);
}

void show_notice(Watch& watch) {
    remove_notice(watch);
    watch.notice = notice_frame();
    GtkWidget* label = gtk_label_new(std::string(texts::page_unresponsive).c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(watch.notice), label);
    GtkWidget* wait = gtk_button_new_with_label(std::string(texts::page_unresponsive_wait).c_str());
    GtkWidget* reload = gtk_button_new_with_label(std::string(texts::page_unresponsive_reload).c_str());
    g_signal_connect(wait, "clicked", G_CALLBACK(on_wait), &watch);
    g_signal_connect(reload, "clicked", G_CALLBACK(on_reload), &watch);
    gtk_box_append(GTK_BOX(watch.notice), wait);
    gtk_box_append(GTK_BOX(watch.notice), reload);
    gtk_box_append(notice_column(watch.window, NoticeEdge::top), watch.notice);
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    if (webkit_web_view_get_is_web_process_responsive(view)) {
        stop_timer(watch);
        if (watch.rule.on_responsive()) {
            remove_notice(watch);
        }
        return;
    }
    start_timer(watch, watch.rule.on_unresponsive(engine_waits));
}

} // namespace

// A process that ended (crash, memory limit, the Reload above) is no longer stuck.
void responsiveness_process_ended(WebKitWebView* view) {
    auto* found = static_cast<Watch*>(g_object_get_data(G_OBJECT(view), watch_key));
    if (found == nullptr) {
        return;
    }
    Watch& watch = *found;
    watch.rule.on_reload();
    stop_timer(watch);
    remove_notice(watch);
}

void watch_responsiveness(GtkWindow* window, WebKitWebView* view) {
    auto* watch = new Watch{};
    watch->window = window;
    watch->view = view;
    // The notices' column is made now, while nothing of the page has been touched: making it later moves
    // the web view into an overlay, and the view drops the first click it gets after such a move.
    static_cast<void>(notice_column(window, NoticeEdge::top));
    g_object_set_data_full(G_OBJECT(view), watch_key, watch,
                           [](gpointer data) { delete static_cast<Watch*>(data); });
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), watch);
}

} // namespace korvid::shell::gtk
