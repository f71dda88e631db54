// The download rules: the folder, the file's name, a unique name beside existing files, and which
// downloads are the service's own.
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace korvid::shell::downloads;

TEST(DownloadFolder, DesktopFolderOrDownloadsInHome) {
    EXPECT_EQ(download_folder("/home/a/Telechargements", "/home/a"), "/home/a/Telechargements");
    EXPECT_EQ(download_folder(std::nullopt, "/home/a"), "/home/a/Downloads");
    EXPECT_EQ(download_folder("", "/home/a/"), "/home/a/Downloads");
}

TEST(SafeFileName, Table) {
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
    for (int i = 0; i < 200; ++i) {
        stem += "\xC3\xBC"; // two bytes each
    }
    const std::string name = safe_file_name(stem + ".pdf");
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with("\xC3\xBC.pdf")) << name;
}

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
            return c.existing.contains(std::string(candidate));
        };
        EXPECT_EQ(unique_file_name(c.name, taken), c.expected) << c.name;
    }
}

TEST(UniqueFileName, GivesUpWhenEveryNameIsTaken) {
    EXPECT_EQ(unique_file_name("a.txt", [](std::string_view) { return true; }), std::nullopt);
}

TEST(UniqueFileName, TheNumberSurvivesTheLengthLimit) {
    const std::string name = std::string(251, 'x') + ".txt";
    const auto unique = unique_file_name(name, [&](std::string_view candidate) { return candidate == name; });
    ASSERT_TRUE(unique);
    EXPECT_LE(unique->size(), 255u);
    EXPECT_TRUE(unique->ends_with(" (1).txt")) << *unique;
}

TEST(ServicesOwn, Table) {
    constexpr std::string_view host = "app.korvid.com";
    constexpr std::string_view service_page = "https://app.korvid.com/files";
    const struct {
        std::string_view address, window;
        bool user_action, expected;
    } cases[] = {
        {"https://app.korvid.com/attachment", service_page, false, true},
        {"https://app.korvid.com:8443/attachment", service_page, false, true},
        {"blob:https://app.korvid.com/5b3c2f8e-0000-4000-8000-000000000000", service_page, false, true},
        // Other hosts, and addresses that show no maker, only with the user's click.
        {"https://dev.korvid.com/attachment", service_page, false, false},
        {"https://dev.korvid.com/attachment", service_page, true, true},
        {"blob:https://dev.korvid.com/5b3c2f8e", service_page, false, false},
        {"data:text/plain,hello", service_page, false, false},
        {"data:text/plain,hello", service_page, true, true},
        {"http://app.korvid.com/attachment", service_page, false, false},
        {"https://www.app.korvid.com/attachment", service_page, false, false},
        {"not an address", service_page, false, false},
        // Nothing while the window shows anything but a service page, click or not.
        {"https://app.korvid.com/attachment", "https://dev.korvid.com/", true, false},
        {"https://app.korvid.com/attachment", "", true, false},
        {"https://app.korvid.com/attachment", "korvid://localhost/", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_services_own({c.address, c.window, c.user_action}, host), c.expected)
            << c.address << " in " << c.window << (c.user_action ? " (user)" : "");
    }
}

} // namespace
