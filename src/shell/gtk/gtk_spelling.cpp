// WebKit loads a dictionary per language it is given, when Enchant has one; the languages it loaded are
// what it reports back. The engine's menu for a misspelt word has its guesses, Ignore Spelling and Learn
// Spelling; those go to the top, above the items other handlers put first (Undo and Redo), and Ignore
// Spelling becomes Ignore.
#include "shell/gtk/gtk_spelling.h"

#include "base/g_ptr.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/gtk/webkit_kinds.h"

#include <algorithm>
#include <string_view>

namespace korvid::shell::gtk {
namespace {

// Used where none of the desktop's languages has a dictionary.
constexpr const char* fallback_languages[] = {"en_US", "en_GB", "en", nullptr};

bool is_spelling_item(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        return true;
    default:
        return false;
    }
}

} // namespace

bool spelling_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    if (!webkit_hit_test_result_context_is_editable(hit)) {
        return false;
    }
    // The spelling items in their order, each with the separator the engine put after its group.
    std::vector<g_ptr<WebKitContextMenuItem>> spelling;
    bool after_spelling = false;
    for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr;) {
        auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
        entry = entry->next;
        const auto action = webkit_context_menu_item_get_stock_action(item);
        if (is_spelling_item(action)) {
            after_spelling = true;
            if (action == WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING) {
                // A new item is floating: it becomes ours here, and the menu takes a reference of its own.
                spelling.push_back(g_ptr<WebKitContextMenuItem>::adopt(WEBKIT_CONTEXT_MENU_ITEM(
                    g_object_ref_sink(webkit_context_menu_item_new_from_stock_action_with_label(
                        action, std::string(texts::spelling_ignore).c_str())))));
            } else {
                spelling.push_back(g_ptr<WebKitContextMenuItem>::share(item));
            }
            webkit_context_menu_remove(menu, item);
        } else if (after_spelling && webkit_context_menu_item_is_separator(item)) {
            after_spelling = false;
            webkit_context_menu_remove(menu, item);
        } else {
            after_spelling = false;
        }
    }
    if (spelling.empty()) {
        return false;
    }
    // The engine's Ignore Spelling ignores the selected text: after a right-click in a text field that is
    // only a caret, and nothing would be ignored. The word is selected first, as a right-click on a
    // misspelt word selects it in other browsers (a suggestion replaces the same word). The command
    // reaches the page before the item chosen from the menu does.
    if (!webkit_editor_state_is_cut_available(webkit_web_view_get_editor_state(view))) {
        webkit_web_view_execute_editing_command(view, "SelectWord");
    }
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
    std::reverse(spelling.begin(), spelling.end());
    for (auto& item : spelling) {
        webkit_context_menu_prepend(menu, item.get()); // takes a reference of its own
    }
    return false;
}

std::vector<std::string> spelling_languages(const char* const* language_names) {
    std::vector<std::string> names;
    for (const char* const* name = language_names; *name != nullptr; ++name) {
        const std::string_view entry = *name;
        if (entry.empty() || entry == "C" || entry == "POSIX" || entry.find_first_of(".@") != entry.npos) {
            continue;
        }
        const std::string_view language = entry.substr(0, entry.find('_'));
        const bool bare = language.size() == entry.size();
        const bool covered = std::any_of(names.begin(), names.end(), [&](const std::string& known) {
            return known == entry || (bare && known.starts_with(std::string(language) + "_"));
        });
        if (!covered) {
            names.emplace_back(entry);
        }
    }
    return names;
}

void check_spelling(WebKitWebContext* context) {
    if (!webkit_web_context_get_spell_checking_enabled(context)) {
        const auto wanted = spelling_languages(g_get_language_names());
        // Given no language at all, the engine would pick a dictionary of its own choosing.
        bool loaded = false;
        if (!wanted.empty()) {
            std::vector<const char*> list;
            for (const auto& name : wanted) {
                list.push_back(name.c_str());
            }
            list.push_back(nullptr);
            webkit_web_context_set_spell_checking_languages(context, list.data());
            const char* const* languages = webkit_web_context_get_spell_checking_languages(context);
            loaded = languages != nullptr && *languages != nullptr;
        }
        if (!loaded) {
            webkit_web_context_set_spell_checking_languages(context, fallback_languages);
        }
        webkit_web_context_set_spell_checking_enabled(context, TRUE);
    }
}

} // namespace korvid::shell::gtk
