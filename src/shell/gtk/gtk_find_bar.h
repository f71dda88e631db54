// Find in page: a bar floating over the top right of the window's content, with its own field, the
// position in the matches ("2 of 5"), and buttons to step back and on and to close it.
#pragma once

#include "base/g_ptr.h"
#include "shell/browser_keys.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <deque>
#include <optional>
#include <string>

namespace korvid::shell::gtk {

class FindBar {
public:
    // Puts the bar, hidden, over `window`'s content (which is in place by now), to find in `view`.
    FindBar(GtkWindow* window, WebKitWebView* view);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // The bar itself, for the keys it takes before its field does.
    [[nodiscard]] GtkWidget* widget() const noexcept { return m_bar; }
    [[nodiscard]] bool is_open() const;
    // Whether the keyboard focus is in the bar.
    [[nodiscard]] bool has_focus() const;
    // Shows the bar with its field focused and its text selected; reopened, it finds its text again.
    void open();
    void close();
    // To the next or previous match (BrowserCommand::find_next or find_previous).
    void step(BrowserCommand direction);

private:
    // The find operations still waiting for the engine's answer, oldest first, each with the text it
    // looked for: the engine answers them in order, and only the answer says how many matches there are.
    struct Operation {
        BrowserCommand command;
        std::string text;
    };

    void build();
    [[nodiscard]] std::string field_text() const;
    void show_position();
    void search();
    void start_search(const std::string& text);
    [[nodiscard]] std::optional<Operation> answered();
    static void on_found(WebKitFindController*, guint count, gpointer self);
    static void on_not_found(WebKitFindController*, gpointer self);

    GtkWindow* m_window;
    WebKitWebView* m_view;
    GtkWidget* m_bar = nullptr;
    GtkWidget* m_entry = nullptr;
    GtkWidget* m_count = nullptr;
    FindPosition m_position;
    std::deque<Operation> m_pending;
    // Searches whose selection clearing is still under way: a step now would step through the last text.
    unsigned m_searches_starting = 0;
    // Ends the bar's script calls still under way when the bar goes.
    g_ptr<GCancellable> m_cancellable = g_ptr<GCancellable>::adopt(g_cancellable_new());
};

} // namespace korvid::shell::gtk
