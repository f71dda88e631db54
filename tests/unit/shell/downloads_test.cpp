// The download rules: the folder, the file's name, a unique name beside existing files, and which
// downloads are the service's own.
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace korvid::shell::downloads;

// The rules are tested as functions of their arguments, with a predicate standing in for the files
// already in the folder. download_folder picks the directory, safe_file_name reduces a suggested
// name to one harmless path component, and unique_file_name numbers a name that is taken.
// is_services_own is a separate decision, made from the download's address, the window's address
// and two flags. Both naming functions keep their result within 255 bytes.
TEST(DownloadFolder, DesktopFolderOrDownloadsInHome) {
    EXPECT_EQ(download_folder("/home/a/Telechargements", "/home/a"), "/home/a/Telechargements");
    EXPECT_EQ(download_folder(std::nullopt, "/home/a"), "/home/a/Downloads");
    // An empty setting counts as none, and the slash at the end of the home path is not doubled.
    EXPECT_EQ(download_folder("", "/home/a/"), "/home/a/Downloads");
}

TEST(SafeFileName, Table) {
    // Both kinds of slash separate folders, and only the last part is kept. Dots and spaces at the
    // ends go, control characters inside become underscores, and a name with nothing left, such as
    // "...", becomes "download". The last name is split into two literals because a hex escape
    // takes every hex digit that follows: written in one piece, \x9F would swallow the e of
    // "e.txt".
    const struct {
        std::string suggested, expected;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"folder\\inner\\file.txt", "file.txt"},
        {".bashrc", "bashrc"},
        {"  name.txt  ", "name.txt"},
        {"trailing.", "trailing"},
        {"a\nb\tc.txt", "a_b_c.txt"},
        {"", "download"},
        {"...", "download"},
        {"/", "download"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e.txt",
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safe_file_name(c.suggested), c.expected) << c.suggested;
    }
}

TEST(SafeFileName, LongNamesKeepTheirExtensionAndWholeCharacters) {
    std::string stem;
    // 200 characters make 400 bytes. Of the 255 allowed, .pdf takes 4 and leaves 251, an odd
    // number, so a cut by bytes would split a character; 125 whole ones give a name of 254 bytes.
    for (int i = 0; i < 200; ++i) {
        stem += "\xC3\xBC"; // two bytes each
    }
    const std::string name = safe_file_name(stem + ".pdf");
    EXPECT_LE(name.size(), 255u);
    // Looks for a complete two-byte character right before the extension; half of one would leave
    // \xC3.pdf.
    EXPECT_TRUE(name.ends_with("\xC3\xBC.pdf")) << name;
}

// The lowest free number wins, so a gap is filled: with (2) present but not (1), the result is
// (1). The number goes before .tar.gz as a whole, but in v1.2.zip only .zip counts as the
// extension. A name without an extension gets it at the end.
TEST(UniqueFileName, NumbersBeforeTheExtension) {
    const struct {
        std::set<std::string> existing;
        std::string name, expected;
    } cases[] = {
        {{}, "report.pdf", "report.pdf"},
        {{"report.pdf"}, "report.pdf", "report (1).pdf"},
        {{"report.pdf", "report (1).pdf"}, "report.pdf", "report (2).pdf"},
        {{"report.pdf", "report (2).pdf"}, "report.pdf", "report (1).pdf"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive (1).tar.gz"},
        {{"README"}, "README", "README (1)"},
        {{"v1.2.zip"}, "v1.2.zip", "v1.2 (1).zip"},
    };
    for (const auto& c : cases) {
        const auto taken = [&](std::string_view candidate) {
            // The set compares std::string only and has no lookup by string_view, so the candidate
            // is copied.
            return c.existing.contains(std::string(candidate));
        };
        EXPECT_EQ(unique_file_name(c.name, taken), c.expected) << c.name;
    }
}

TEST(UniqueFileName, GivesUpWhenEveryNameIsTaken) {
    // This predicate never accepts a name, so the search needs a bound of its own; without one it
    // would not return.
    EXPECT_EQ(unique_file_name("a.txt", [](std::string_view) { return true; }), std::nullopt);
}

TEST(UniqueFileName, TheNumberSurvivesTheLengthLimit) {
    // 251 + 4 bytes is exactly the limit, so adding " (1)" would give 259. The stem has to give up
    // 4 bytes, 247 + 4 + 4 = 255; cutting the finished name at its end would damage the extension
    // instead.
    const std::string name = std::string(251, 'x') + ".txt";
    const auto unique = unique_file_name(name, [&](std::string_view candidate) { return candidate == name; });
    ASSERT_TRUE(unique);
    EXPECT_LE(unique->size(), 255u);
    EXPECT_TRUE(unique->ends_with(" (1).txt")) << *unique;
}

TEST(ServicesOwn, Table) {
    const korvid::policy::Rule rule("app.korvid.com");
    constexpr std::string_view service_page = "https://app.korvid.com/files";
    const struct {
        std::string_view address, window;
        // Two flags stand side by side in the rows and in the argument below. Swapping them would
        // still compile, so keep the order: same origin first, user action second.
        bool same_origin_request, user_action, expected;
    } cases[] = {
        // The service's own: a document of the service host asked for a file of the service host.
        {"https://app.korvid.com/attachment", service_page, true, false, true},
        {"https://app.korvid.com:8443/attachment", service_page, true, false, true},
        {"blob:https://app.korvid.com/5b3c2f8e-0000-4000-8000-000000000000", service_page, false, false,
         true},
        // A file of the service host that a document of another host asked for (a frame's navigation):
        // only with the user's click.
        {"https://app.korvid.com/attachment", service_page, false, false, false},
        {"https://app.korvid.com/attachment", service_page, false, true, true},
        // Other hosts, and addresses that show no maker, only with the user's click.
        {"https://dev.korvid.com/attachment", service_page, true, false, false},
        {"https://dev.korvid.com/attachment", service_page, false, true, true},
        {"blob:https://dev.korvid.com/5b3c2f8e", service_page, false, false, false},
        {"data:text/plain,hello", service_page, false, false, false},
        {"data:text/plain,hello", service_page, false, true, true},
        {"http://app.korvid.com/attachment", service_page, true, false, false},
        {"https://www.app.korvid.com/attachment", service_page, true, false, false},
        {"not an address", service_page, true, false, false},
        // Nothing while the window shows anything but a service page, click or not.
        {"https://app.korvid.com/attachment", "https://dev.korvid.com/", true, true, false},
        {"https://app.korvid.com/attachment", "", true, true, false},
        {"https://app.korvid.com/attachment", "korvid://localhost/", true, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_services_own({c.address, c.window, c.same_origin_request, c.user_action}, rule),
                  c.expected)
            << c.address << " in " << c.window << (c.same_origin_request ? " (same origin)" : "")
            << (c.user_action ? " (user)" : "");
    }
}

} // namespace
