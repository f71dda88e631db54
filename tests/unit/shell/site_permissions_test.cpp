// Remembered permission answers: the file format, and who may be granted anything.
#include "shell/site_permissions.h"

#include <gtest/gtest.h>

namespace {

using namespace korvid::shell::permissions;

TEST(SitePermissions, NamesReadBack) {
    for (Permission p : {Permission::notifications, Permission::geolocation, Permission::camera,
                         Permission::microphone, Permission::display_capture, Permission::clipboard_read,
                         Permission::device_info, Permission::media_key_system, Permission::pointer_lock}) {
        EXPECT_EQ(from_name(name(p)), p) << name(p);
    }
    // The Permissions API's names for the same permissions.
    EXPECT_EQ(from_name("notifications"), Permission::notifications);
    EXPECT_EQ(from_name("geolocation"), Permission::geolocation);
    EXPECT_EQ(from_name("camera"), Permission::camera);
    EXPECT_EQ(from_name("microphone"), Permission::microphone);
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
        EXPECT_EQ(may_be_granted(c.origin, "app.korvid.com"), c.expected) << c.origin;
    }
}

TEST(SitePermissions, OriginOfAnAddress) {
    EXPECT_EQ(origin_of("https://app.korvid.com/home?x#y"), "https://app.korvid.com");
    EXPECT_EQ(origin_of("https://app.korvid.com:8443/home"), "https://app.korvid.com:8443");
    EXPECT_EQ(origin_of("HTTPS://APP.korvid.com:443/"), "https://app.korvid.com");
    EXPECT_EQ(origin_of("data:text/html,x"), "null");
    EXPECT_EQ(origin_of(""), "null");
}

TEST(SitePermissions, FileReadsBackWhatWasWritten) {
    Store store;
    store.set("https://app.korvid.com", Permission::notifications, Answer::allow);
    store.set("https://app.korvid.com", Permission::geolocation, Answer::block);
    store.set("https://app.korvid.com:8443", Permission::camera, Answer::allow);
    store.set("https://app.korvid.com", Permission::notifications, Answer::block); // a changed mind
    const std::string text = store.serialize();
    EXPECT_EQ(text, "# Korvid: the answers to sites' permission requests (origin permission allow|block)\n"
                    "https://app.korvid.com notifications block\n"
                    "https://app.korvid.com geolocation block\n"
                    "https://app.korvid.com:8443 camera allow\n");
    const Store again = Store::parse(text);
    EXPECT_EQ(again.entries(), store.entries());
}

TEST(SitePermissions, LinesThatDoNotReadAreSkipped) {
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
    EXPECT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(store.get("https://b.example", Permission::notifications), std::nullopt);
}

TEST(SitePermissions, OriginsThatWouldNotReadBackAreNotKept) {
    Store store;
    store.set("https://a.example\nhttps://b.example", Permission::camera, Answer::allow);
    store.set("with space", Permission::camera, Answer::allow);
    store.set("", Permission::camera, Answer::allow);
    EXPECT_TRUE(store.entries().empty());
}

} // namespace
