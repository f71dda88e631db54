// Remembered permission answers: the file format, and who may be granted anything.
#include "shell/site_permissions.h"

#include <gtest/gtest.h>

namespace {

using namespace korvid::shell::permissions;

// A literal's bytes, NULs included.
template <std::size_t size>
std::string bytes(const char (&text)[size]) {
    // The array size counts the closing NUL, hence the minus one. The explicit length keeps inner
    // NULs: from a pointer alone, "camera\0allow" would end after "camera".
    return std::string(text, size - 1);
}

TEST(SitePermissions, NamesReadBack) {
    // The list is written out by hand, so a permission added to the enumeration is covered only
    // once it is added here.
    for (Permission p : {Permission::notifications, Permission::geolocation, Permission::camera,
                         Permission::microphone, Permission::display_capture, Permission::clipboard_read,
                         Permission::device_info, Permission::media_key_system, Permission::pointer_lock}) {
        // This shows only that the two functions agree with each other; the literal names below
        // pin the spelling itself.
        EXPECT_EQ(from_name(name(p)), p) << name(p);
    }
    // The Permissions API's names for the same permissions.
    EXPECT_EQ(from_name("notifications"), Permission::notifications);
    EXPECT_EQ(from_name("geolocation"), Permission::geolocation);
    EXPECT_EQ(from_name("camera"), Permission::camera);
    EXPECT_EQ(from_name("microphone"), Permission::microphone);
    // An unknown name gives an empty optional rather than some default permission.
    EXPECT_EQ(from_name("push"), std::nullopt);
}

TEST(SitePermissions, OnlyServiceOriginsMayBeGranted) {
    const struct {
        std::string_view origin;
        bool expected;
    } cases[] = {
        {"https://app.korvid.com", true},
        {"https://app.korvid.com:8443", true},
        {"http://app.korvid.com", false},
        {"https://dev.korvid.com", false},
        {"https://www.app.korvid.com", false},
        {"https://app.korvid.com/", false}, // not a serialised origin
        {"https://app.korvid.com/path", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The second argument is the bare host, without scheme or port.
        EXPECT_EQ(may_be_granted(c.origin, "app.korvid.com"), c.expected) << c.origin;
    }
}

TEST(SitePermissions, OriginOfAnAddress) {
    // Path, query and fragment are dropped, so every page of a site shares one origin and one set
    // of answers.
    EXPECT_EQ(origin_of("https://app.korvid.com/home?x#y"), "https://app.korvid.com");
    EXPECT_EQ(origin_of("https://app.korvid.com:8443/home"), "https://app.korvid.com:8443");
    // Scheme and host become lower case and 443, the default port of https, disappears. Other
    // spellings of one origin thus reach the same entry.
    EXPECT_EQ(origin_of("HTTPS://APP.korvid.com:443/"), "https://app.korvid.com");
    // An address without a host still gets a string, "null", which may_be_granted refuses above.
    EXPECT_EQ(origin_of("data:text/html,x"), "null");
    EXPECT_EQ(origin_of(""), "null");
}

TEST(SitePermissions, FileReadsBackWhatWasWritten) {
    Store store;
    store.set("https://app.korvid.com", Permission::notifications, Answer::allow);
    store.set("https://app.korvid.com", Permission::geolocation, Answer::block);
    store.set("https://app.korvid.com:8443", Permission::camera, Answer::allow);
    // The new answer replaces the old one in place: three entries remain, and notifications keeps
    // its first position in the text below.
    store.set("https://app.korvid.com", Permission::notifications, Answer::block); // a changed mind
    const std::string text = store.serialize();
    // Entries follow the order in which they were first set. The header starts with "#", so
    // reading takes it for a comment.
    EXPECT_EQ(text, "# Korvid: the answers to sites' permission requests (origin permission allow|block)\n"
                    "https://app.korvid.com notifications block\n"
                    "https://app.korvid.com geolocation block\n"
                    "https://app.korvid.com:8443 camera allow\n");
    const Store again = Store::parse(text);
    EXPECT_EQ(again.entries(), store.entries());
}

TEST(SitePermissions, LinesThatDoNotReadAreSkipped) {
    // Two of these eight lines give an answer. The first of them ends in CRLF; the other has
    // leading and repeated spaces and no final newline.
    const Store store = Store::parse("# comment\r\n"
                                     "\n"
                                     "https://a.example notifications allow\r\n"
                                     "https://b.example notifications maybe\n"
                                     "https://c.example teleport allow\n"
                                     "https://d.example notifications allow extra\n"
                                     "https://e.example\n"
                                     "  https://f.example   camera   block");
    EXPECT_EQ(store.get("https://a.example", Permission::notifications), Answer::allow);
    EXPECT_EQ(store.get("https://f.example", Permission::camera), Answer::block);
    // The count also covers the unknown permission, the extra word and the lone origin, which are
    // not asked for one by one.
    EXPECT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(store.get("https://b.example", Permission::notifications), std::nullopt);
}

// Corrupt files: what is valid is read, the rest counted and named by line, whatever the damage.
TEST(SitePermissions, CorruptFilesKeepWhatIsValid) {
    const std::string valid = "https://app.korvid.com notifications allow\n";
    // A complete answer followed by 1,048,576 spaces, so that its length is the only thing wrong
    // with it.
    const std::string long_line = "https://app.korvid.com camera allow" + std::string(1 << 20, ' ') + "\n";
    // The literal is split after "\x7f" because a hex escape takes every hex digit that follows,
    // and "E" is one. The bytes form two lines, both skipped.
    const std::string binary = bytes("\x7f"
                                     "ELF\x02\x01\x01\x00\x00\x00\n\xff\xfe\x00 camera allow\n");
    const struct {
        const char* what;
        std::string text;
        std::size_t answers;
        std::size_t skipped;
        std::vector<std::size_t> lines;
    } cases[] = {
        {"a valid file", "# header\n" + valid, 1, 0, {}},
        {"binary bytes around an answer", binary + valid, 1, 2, {1, 2}},
        {"a line of 1 MB", long_line + valid, 1, 1, {1}},
        {"bad UTF-8 in the origin", "https://app.korvid\xc3\x28.com camera allow\n" + valid, 1, 1, {1}},
        {"bad UTF-8 in a comment", "# caf\xe9\n" + valid, 1, 0, {}},
        {"an origin that is an address", "https://app.korvid.com/ camera allow\n" + valid, 1, 1, {1}},
        {"an origin with its default port", "https://app.korvid.com:443 camera allow\n" + valid, 1, 1, {1}},
        {"an unknown permission", valid + "https://app.korvid.com teleport allow\n", 1, 1, {2}},
        {"an unknown answer", valid + "https://app.korvid.com camera ALLOW\n", 1, 1, {2}},
        {"a NUL inside a line", valid + bytes("https://app.korvid.com camera\0allow\n"), 1, 1, {2}},
        {"a repeated answer", valid + valid + valid, 1, 2, {1, 2}},
        {"a half-written last line", valid + "https://app.korvid.com came", 1, 1, {2}},
        {"an empty file", "", 0, 0, {}},
    };
    for (const auto& c : cases) {
        // Reading returns the store together with the account of what was skipped; parse, used
        // below, gives the store alone.
        const Reading reading = Store::read(c.text);
        EXPECT_EQ(reading.store.entries().size(), c.answers) << c.what;
        // Each text with an answer contains the valid line, so that answer must survive the damage
        // around it. The explicit optional gives both branches of the conditional a common type.
        EXPECT_EQ(reading.store.get("https://app.korvid.com", Permission::notifications),
                  c.answers > 0 ? std::optional(Answer::allow) : std::nullopt)
            << c.what;
        EXPECT_EQ(reading.skipped, c.skipped) << c.what;
        EXPECT_EQ(reading.skipped_lines, c.lines) << c.what;
        // What is kept is written back whole: the next save loses no valid answer.
        EXPECT_EQ(Store::parse(reading.store.serialize()).entries(), reading.store.entries()) << c.what;
    }
}

TEST(SitePermissions, TheLaterOfTwoAnswersHolds) {
    const Reading reading = Store::read("https://app.korvid.com camera allow\n"
                                        "https://app.korvid.com:8443 camera allow\n"
                                        "https://app.korvid.com camera block\n");
    EXPECT_EQ(reading.store.get("https://app.korvid.com", Permission::camera), Answer::block);
    EXPECT_EQ(reading.store.get("https://app.korvid.com:8443", Permission::camera), Answer::allow);
    EXPECT_EQ(reading.skipped_lines, std::vector<std::size_t>{1});
}

TEST(SitePermissions, OnlyTheFirstSkippedLinesAreNamed) {
    std::string text;
    for (int i = 0; i < 100'000; ++i) {
        text += "garbage\n";
    }
    // A repeat found late names an early line.
    text = "https://app.korvid.com camera allow\n" + text + "https://app.korvid.com camera allow\n";
    const Reading reading = Store::read(text);
    // The 100,000 garbage lines and the first answer, replaced by the last.
    EXPECT_EQ(reading.skipped, 100'001u);
    EXPECT_EQ(reading.skipped_lines, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(reading.store.entries().size(), 1u);
}

TEST(SitePermissions, OriginsThatWouldNotReadBackAreNotKept) {
    Store store;
    // Written out, a newline would split the entry into two lines, a space would add a field and
    // an empty origin would leave one out. Each is dropped without an error, so a saved file reads
    // back as the same entries.
    store.set("https://a.example\nhttps://b.example", Permission::camera, Answer::allow);
    store.set("with space", Permission::camera, Answer::allow);
    store.set("", Permission::camera, Answer::allow);
    EXPECT_TRUE(store.entries().empty());
}

} // namespace
