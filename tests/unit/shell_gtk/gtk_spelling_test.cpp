// Which dictionaries the client asks the engine for, from the language names GLib reads off the locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), most wanted first.
#include "shell/gtk/gtk_spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Spelling, DictionariesFollowTheDesktopsLanguages) {
    struct Row {
        std::vector<const char*> names; // as g_get_language_names lists them
        std::vector<std::string> dictionaries;
    };
    const Row rows[] = {
        // LANGUAGE=de_AT:fr with LANG=C.UTF-8
        {{"de_AT", "de", "fr", "C.UTF-8", "C"}, {"de_AT", "fr"}},
        // LANG=pt_BR.UTF-8: the variants with an encoding are duplicates of the plain names
        {{"pt_BR.UTF-8", "pt_BR", "pt.UTF-8", "pt", "C"}, {"pt_BR"}},
        // a modifier too
        {{"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr.UTF-8@latin", "sr@latin", "sr", "C"}, {"sr_RS"}},
        // a bare language first keeps its place; the territory after it is another wish
        {{"en", "en_GB", "C"}, {"en", "en_GB"}},
        // two territories of one language: both
        {{"de_CH", "de_DE", "de", "C"}, {"de_CH", "de_DE"}},
        // nothing but C: the engine gets no language, and the client falls back to English
        {{"C.UTF-8", "C", "POSIX"}, {}},
    };
    for (const auto& row : rows) {
        std::vector<const char*> names = row.names;
        names.push_back(nullptr);
        EXPECT_EQ(korvid::shell::gtk::spelling_languages(names.data()), row.dictionaries) << row.names[0];
    }
}

} // namespace
