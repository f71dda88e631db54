#include "shell/gtk/gtk_edit_menu.h"

#include "shell/gtk/gtk_closure.h"
#include "shell/gtk/gtk_texts.h"

#include <string>

namespace korvid::shell::gtk {
namespace {

// The action's name is the engine's editing command.
g_ptr<GSimpleAction> editing_action(WebKitWebView* view, const char* command) {
    auto action = g_ptr<GSimpleAction>::adopt(g_simple_action_new(command, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, gpointer view) {
                         webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view),
                                                                 g_action_get_name(G_ACTION(self)));
                     }),
                     view);
    return action;
}

// A closed menu stays a hidden child of the view until the engine drops it, and the toolkit keeps aiming
// pointer motion at its window now and then: the next click then goes to the hidden menu and is lost
// (right after choosing an item that changed the page, about one right-click in five opened nothing).
// Once the menu has closed, its window goes; were the menu shown again, it would get a new one.
void on_context_menu_dismissed(WebKitWebView* view, gpointer) {
    when_idle([view = g_ptr<GtkWidget>::share(GTK_WIDGET(view))] {
        for (GtkWidget* child = gtk_widget_get_first_child(view.get()); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && !gtk_widget_get_visible(child) && gtk_widget_get_realized(child)) {
                gtk_widget_unrealize(child);
            }
        }
    });
}

} // namespace

EditMenu::EditMenu(WebKitWebView* view)
    : m_undo(editing_action(view, WEBKIT_EDITING_COMMAND_UNDO)),
      m_redo(editing_action(view, WEBKIT_EDITING_COMMAND_REDO)) {
    g_signal_connect(view, "context-menu-dismissed", G_CALLBACK(on_context_menu_dismissed), nullptr);
}

// The engine's menu for editable content has Cut, Copy and Paste but no Undo or Redo; they go first, as
// in the menus of other browsers, and are available when the editor says so.
void EditMenu::add_to(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    if (!webkit_hit_test_result_context_is_editable(hit)) {
        return;
    }
    WebKitEditorState* editor = webkit_web_view_get_editor_state(view);
    g_simple_action_set_enabled(m_undo.get(), webkit_editor_state_is_undo_available(editor));
    g_simple_action_set_enabled(m_redo.get(), webkit_editor_state_is_redo_available(editor));
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_prepend(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(m_redo.get()),
                                                        std::string(texts::menu_redo).c_str(), nullptr));
    webkit_context_menu_prepend(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(m_undo.get()),
                                                        std::string(texts::menu_undo).c_str(), nullptr));
}

} // namespace korvid::shell::gtk
