#include "shell/gtk/gtk_profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using korvid::shell::gtk::create_unless_present;
using korvid::shell::gtk::prepare_profile;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvid-profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    [[nodiscard]] std::string path(const std::string& relative) const { return (m_root / relative).string(); }

    static void write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }
    [[nodiscard]] static std::string read(const std::string& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_root;
};

TEST_F(ProfileTest, CreatesTheFolderWithEveryMissingParent) {
    const auto target = path("a/b/c/app.korvid.desktop");
    EXPECT_EQ(create_unless_present(target), std::nullopt);
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(ProfileTest, LeavesAnExistingFolderAndItsContents) {
    const auto target = path("app.korvid.desktop");
    fs::create_directory(target);
    write(target + "/Cookies", "kept");
    EXPECT_EQ(create_unless_present(target), std::nullopt);
    EXPECT_EQ(read(target + "/Cookies"), "kept");
}

TEST_F(ProfileTest, HandsOnAFileStandingAtThePath) {
    const auto target = path("app.korvid.desktop");
    write(target, "not a folder");
    EXPECT_EQ(create_unless_present(target), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(read(target), "not a folder");
}

TEST_F(ProfileTest, HandsOnADanglingLinkWithoutFollowingIt) {
    const auto target = path("app.korvid.desktop");
    fs::create_symlink(path("nowhere/at/all"), target);
    EXPECT_EQ(create_unless_present(target), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_FALSE(fs::exists(path("nowhere")));
}

TEST_F(ProfileTest, ReportsTheSystemErrorWhenAParentIsAFile) {
    write(path("blocker"), "x");
    const auto error = create_unless_present(path("blocker/share/app.korvid.desktop"));
    ASSERT_TRUE(error.has_value());
    // This process never calls setlocale, so the system's text is the C locale's.
    EXPECT_EQ(error->message, "Not a directory (os error 20)");
}

TEST_F(ProfileTest, ReportsTheSystemErrorForAnEmptyPath) {
    const auto error = create_unless_present("");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, "No such file or directory (os error 2)");
}

// GLib reads the XDG variables once per process, so one test covers both folders.
TEST_F(ProfileTest, PreparesTheDataAndCacheFoldersUnderTheXdgBaseDirectories) {
    ASSERT_EQ(::setenv("XDG_DATA_HOME", path("home/data").c_str(), 1), 0);
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", path("home/cache").c_str(), 1), 0);
    auto folders = prepare_profile("app.korvid.desktop");
    ASSERT_TRUE(folders.has_value()) << folders.error().message;
    EXPECT_EQ(folders->data, path("home/data/app.korvid.desktop"));
    EXPECT_EQ(folders->cache, path("home/cache/app.korvid.desktop"));
    EXPECT_TRUE(fs::is_directory(folders->data));
    EXPECT_TRUE(fs::is_directory(folders->cache));
}

} // namespace
