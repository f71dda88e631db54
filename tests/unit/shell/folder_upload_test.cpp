// The files a folder upload hands the engine, on a real file system.
#include "shell/folder_upload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvid::shell {
namespace {

namespace fs = std::filesystem;

// Each test gets a new temporary directory, fills it through write and compares what
// files_in_folder returns for "chosen", with paths made relative to that folder. The directory is
// removed afterwards, whether or not the test passed.
class FolderUpload : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvid-folder-upload-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so the string must be writable
        // and root can be set only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code keeps a failed cleanup from throwing. Symbolic links are
        // removed as links, so the loop one test creates is harmless.
        fs::remove_all(root, ignored);
    }
    void write(const fs::path& relative, const std::string& text = "x") {
        // An ofstream does not create missing folders. The temporary stream below closes at the
        // end of its statement, so the text is on disk before the listing starts.
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    [[nodiscard]] std::vector<std::string> relative(const std::vector<fs::path>& files) const {
        std::vector<std::string> out;
        for (const auto& file : files) {
            // Works on the path text alone and resolves no links, so a file reached through a link
            // would show up under the link's name.
            out.push_back(file.lexically_relative(root / "chosen").string());
        }
        return out;
    }
    fs::path root;
};

TEST_F(FolderUpload, EveryFileAtEveryDepthInOrder) {
    // b.txt is written before a.txt, so the expected order does not follow creation. An empty file
    // is listed, an empty folder leaves no trace.
    write("chosen/b.txt");
    write("chosen/a.txt");
    write("chosen/.hidden");
    write("chosen/sub/deeper/c.bin");
    write("chosen/sub/d.txt");
    write("chosen/empty-file", "");
    fs::create_directories(root / "chosen" / "empty-folder");
    write("outside.txt");
    EXPECT_EQ(relative(files_in_folder(root / "chosen")),
              (std::vector<std::string>{".hidden", "a.txt", "b.txt", "empty-file", "sub/d.txt",
                                        "sub/deeper/c.bin"}));
}

TEST_F(FolderUpload, LinksAreNotFollowed) {
    write("chosen/own.txt");
    write("elsewhere/secret.txt");
    fs::create_directory_symlink(root / "elsewhere", root / "chosen" / "linked-folder");
    fs::create_symlink(root / "elsewhere" / "secret.txt", root / "chosen" / "linked-file");
    // This link points back to the folder that contains it; a walk that followed it would descend
    // into itself again and again.
    fs::create_directory_symlink(root / "chosen", root / "chosen" / "loop");
    EXPECT_EQ(relative(files_in_folder(root / "chosen")), (std::vector<std::string>{"own.txt"}));
}

TEST_F(FolderUpload, NoFolderNoFiles) {
    EXPECT_TRUE(files_in_folder(root / "missing").empty());
    // A path that exists but is a plain file gives an empty list too, and is not returned as its
    // own single entry.
    write("a-file");
    EXPECT_TRUE(files_in_folder(root / "a-file").empty());
}

} // namespace
} // namespace korvid::shell
