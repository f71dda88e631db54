/* The naive floor: the least a WebKitGTK 6.0 program can do to show a page. One window the size of
 * Korvid's, one web view with every engine default (default network session, default settings,
 * default renderer), the page loaded once. What any program built this way pays before its own work.
 *
 * With --as-korvid it sets the engine up the way korvid does (GTK's cairo renderer on a machine without
 * a GPU, a persistent profile with its cookies on disk and tracking prevention, korvid's engine
 * settings) and nothing else: loading a local empty page that way is the least the engine needs to show
 * anything in korvid's configuration, with none of korvid's own work. */
#include "machine_has_gpu.h"

#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit/webkit.h>

static void on_destroy(GtkWidget* window, gpointer loop) {
    (void)window;
    g_main_loop_quit(loop);
}

static GtkWidget* view_as_korvid(void) {
    char* data = g_build_filename(g_get_user_data_dir(), "floor-as-korvid", NULL);
    char* cache = g_build_filename(g_get_user_cache_dir(), "floor-as-korvid", NULL);
    g_mkdir_with_parents(data, 0700);
    g_mkdir_with_parents(cache, 0700);
    WebKitNetworkSession* session = webkit_network_session_new(data, cache);
    char* cookies = g_build_filename(data, "cookies.sqlite", NULL);
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_network_session_set_itp_enabled(session, TRUE);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (strcmp(webkit_feature_get_identifier(feature), "NavigationAPI") == 0) {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
        }
    }
    webkit_feature_list_unref(features);
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, NULL);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings",
                                              settings, "website-policies", policies, NULL));
    g_object_unref(policies);
    g_object_unref(settings);
    g_object_unref(session);
    g_free(cookies);
    g_free(cache);
    g_free(data);
    return view;
}

int main(int argc, char** argv) {
    const gboolean as_korvid = argc == 3 && strcmp(argv[1], "--as-korvid") == 0;
    if (argc != 2 && !as_korvid) {
        fprintf(stderr, "usage: %s [--as-korvid] URL\n", argv[0]);
        return 2;
    }
    if (as_korvid && !machine_has_gpu() && g_getenv("GSK_RENDERER") == NULL) {
        g_setenv("GSK_RENDERER", "cairo", TRUE);
    }
    gtk_init();
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
    GtkWidget* view = as_korvid ? view_as_korvid() : webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), loop);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
    g_main_loop_run(loop);
    return 0;
}
