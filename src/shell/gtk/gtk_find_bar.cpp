// The find bar floats over the top right of the window's content; its own field sees Enter and Escape
// first (the browser keys, gtk_keys.cpp, give them to it).
#include "shell/gtk/gtk_find_bar.h"

#include "shell/gtk/gtk_script.h"
#include "shell/gtk/gtk_texts.h"

#include <string_view>

namespace korvid::shell::gtk {
namespace {

// Every frame's matches count; more than this many is not worth counting one by one.
constexpr guint most_matches_counted = 10000;
constexpr const char* find_script_world = "korvid-find";

std::string replace(std::string text, std::string_view name, unsigned value) {
    if (auto at = text.find(name); at != std::string::npos) {
        text.replace(at, name.size(), std::to_string(value));
    }
    return text;
}

// A screen reader reads a widget's label; an icon alone gives it none.
void set_accessible_label(GtkWidget* widget, std::string_view label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(label).c_str(), -1);
}

GtkWidget* icon_button(const char* icon, std::string_view tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, std::string(tooltip).c_str());
    set_accessible_label(button, tooltip);
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_widget_add_css_class(button, "flat");
    return button;
}

} // namespace

FindBar::FindBar(GtkWindow* window, WebKitWebView* view) : m_window(window), m_view(view) {
    build();
}

FindBar::~FindBar() {
    g_cancellable_cancel(m_cancellable.get());
}

bool FindBar::is_open() const {
    return gtk_widget_get_visible(m_bar);
}

bool FindBar::has_focus() const {
    GtkWidget* focus = gtk_window_get_focus(m_window);
    return focus != nullptr && (focus == m_bar || gtk_widget_is_ancestor(focus, m_bar));
}

std::string FindBar::field_text() const {
    return gtk_editable_get_text(GTK_EDITABLE(m_entry));
}

void FindBar::show_position() {
    std::string text;
    if (gtk_editable_get_text(GTK_EDITABLE(m_entry))[0] == '\0') {
        text.clear();
    } else if (m_position.count() == 0) {
        text = texts::find_no_matches;
    } else {
        text = replace(replace(std::string(texts::find_matches), "{current}", m_position.current()),
                       "{count}", m_position.count());
    }
    gtk_label_set_text(GTK_LABEL(m_count), text.c_str());
}

void FindBar::start_search(const std::string& text) {
    m_pending.push_back({BrowserCommand::find, text});
    webkit_find_controller_search(
        webkit_web_view_get_find_controller(m_view), text.c_str(),
        static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND),
        most_matches_counted);
}

// The engine reports how many matches there are but not which of them it shows, and it starts looking
// after the page's selection (a click leaves one). Without a selection it starts at the top of the
// document, so the first match shown is match 1 and each step is one on: the bar's "n of m" is then
// exact. The selection would be replaced by the match found anyway; clearing it first (in a script
// world of our own, which the page cannot see) only moves where the search starts.
void FindBar::search() {
    auto text = field_text();
    if (text.empty()) {
        webkit_find_controller_search_finish(webkit_web_view_get_find_controller(m_view));
        m_position.not_found();
        show_position();
        return;
    }
    ++m_searches_starting;
    // Cancelled: the bar is gone.
    evaluate_in_world(m_view, "getSelection().removeAllRanges()", find_script_world, m_cancellable.get(),
                      [this, text = std::move(text)](g_ptr<JSCValue>) {
                          --m_searches_starting;
                          // Text typed since has a search of its own on the way; a closed bar searches
                          // nothing.
                          if (text == field_text() && is_open()) {
                              start_search(text);
                          }
                      });
}

void FindBar::step(BrowserCommand direction) {
    // A step needs the search of the text in the field to have started, and something to step through.
    if (field_text().empty() || m_searches_starting != 0 || (m_pending.empty() && m_position.count() == 0)) {
        return;
    }
    m_pending.push_back({direction, field_text()});
    WebKitFindController* finder = webkit_web_view_get_find_controller(m_view);
    if (direction == BrowserCommand::find_next) {
        webkit_find_controller_search_next(finder);
    } else {
        webkit_find_controller_search_previous(finder);
    }
}

// The engine answers each operation in turn. An answer for text no longer in the field is left alone.
std::optional<FindBar::Operation> FindBar::answered() {
    if (m_pending.empty()) {
        return std::nullopt;
    }
    auto operation = std::move(m_pending.front());
    m_pending.pop_front();
    if (operation.text != field_text()) {
        return std::nullopt;
    }
    return operation;
}

void FindBar::on_found(WebKitFindController*, guint count, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    auto operation = bar.answered();
    if (!operation) {
        return;
    }
    // Only a new search counts the matches; a step reports just the one it moved to.
    if (operation->command == BrowserCommand::find || bar.m_position.count() == 0) {
        bar.m_position.found(count);
    } else if (operation->command == BrowserCommand::find_next) {
        bar.m_position.next();
    } else {
        bar.m_position.previous();
    }
    bar.show_position();
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    if (bar.answered()) {
        bar.m_position.not_found();
        bar.show_position();
    }
}

void FindBar::open() {
    const bool was_open = is_open();
    gtk_widget_set_visible(m_bar, TRUE);
    gtk_widget_grab_focus(m_entry);
    gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    // Reopened with the last text: its matches are shown again.
    if (!was_open) {
        search();
    }
}

void FindBar::close() {
    if (!is_open()) {
        return;
    }
    gtk_widget_set_visible(m_bar, FALSE);
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(m_view));
    m_position.not_found();
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

void FindBar::build() {
    m_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_name(m_bar, "find-bar");
    gtk_widget_add_css_class(m_bar, "toolbar");
    gtk_widget_add_css_class(m_bar, "background");
    gtk_widget_add_css_class(m_bar, "frame");
    gtk_widget_set_halign(m_bar, GTK_ALIGN_END);
    gtk_widget_set_valign(m_bar, GTK_ALIGN_START);
    gtk_widget_set_margin_end(m_bar, 16);

    m_entry = gtk_search_entry_new();
    g_object_set(m_entry, "placeholder-text", std::string(texts::find_placeholder).c_str(), nullptr);
    gtk_search_entry_set_search_delay(GTK_SEARCH_ENTRY(m_entry), 100);
    gtk_editable_set_width_chars(GTK_EDITABLE(m_entry), 24);
    set_accessible_label(m_entry, texts::find_placeholder);
    g_signal_connect_swapped(m_entry, "search-changed", G_CALLBACK(+[](FindBar* bar) { bar->search(); }),
                             this);
    m_count = gtk_label_new(nullptr);
    gtk_label_set_width_chars(GTK_LABEL(m_count), 10);
    gtk_widget_add_css_class(m_count, "dim-label");

    GtkWidget* previous = icon_button("go-up-symbolic", texts::find_previous);
    GtkWidget* next = icon_button("go-down-symbolic", texts::find_next);
    GtkWidget* close = icon_button("window-close-symbolic", texts::find_close);
    g_signal_connect_swapped(previous, "clicked",
                             G_CALLBACK(+[](FindBar* bar) { bar->step(BrowserCommand::find_previous); }),
                             this);
    g_signal_connect_swapped(next, "clicked",
                             G_CALLBACK(+[](FindBar* bar) { bar->step(BrowserCommand::find_next); }), this);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->close(); }), this);

    for (GtkWidget* child : {m_entry, m_count, previous, next, close}) {
        gtk_box_append(GTK_BOX(m_bar), child);
    }
    gtk_widget_set_visible(m_bar, FALSE);

    // The bar floats over the window's content, which keeps its size and place.
    auto content = g_ptr<GtkWidget>::share(gtk_window_get_child(m_window));
    gtk_window_set_child(m_window, nullptr);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), content.get());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_bar);
    gtk_window_set_child(m_window, overlay);

    WebKitFindController* finder = webkit_web_view_get_find_controller(m_view);
    g_signal_connect(finder, "found-text", G_CALLBACK(on_found), this);
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(on_not_found), this);
}

} // namespace korvid::shell::gtk
