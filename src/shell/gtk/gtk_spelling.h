// Spelling in editable fields, as WebView2 checks it by default: in the languages of the user's desktop
// (English where no dictionary of theirs is installed), with suggestions and Ignore first in the context
// menu of a misspelt word. The dictionaries are the system's (Enchant's, from the distribution's
// hunspell packages).
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <vector>

namespace korvid::shell::gtk {

// Dictionary names (as "de_AT") for the desktop's languages, from `language_names` in the order of
// g_get_language_names (most wanted first): a bare language ("de") only where no name of that language
// with a territory came before it; "C" and "POSIX", and names with an encoding or modifier (duplicates
// of a plain one) left out.
[[nodiscard]] std::vector<std::string> spelling_languages(const char* const* language_names);

// Turns on spell checking for every view of `context`, in the desktop's languages.
void check_spelling(WebKitWebContext* context);
// For the view's context-menu handler, after the other features' items: puts the spelling items of an
// editable field's menu first. Never stops the menu.
[[nodiscard]] bool spelling_context_menu(WebKitWebView* view, WebKitContextMenu* menu,
                                         WebKitHitTestResult* hit);

} // namespace korvid::shell::gtk
