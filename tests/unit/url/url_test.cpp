// The URL parser's answers that the navigation policy relies on: scheme, host and port of what a page may
// try to navigate to, including the inputs built to make a parser and the engine disagree.
#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using korvid::url::Url;

constexpr std::string_view service_host = "app.korvid.com";

// How the navigation policy reads a URL: an https URL on the service host stays in the window.
[[nodiscard]] bool is_service(const Url& url) {
    return url.scheme() == "https" && url.host() == service_host;
}

struct HostCase {
    std::string_view input;
    std::string_view scheme;
    std::optional<std::string_view> host;
    bool service;
};

void check_hosts(std::initializer_list<HostCase> cases, const Url* base = nullptr) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        const auto url = Url::parse(c.input, base);
        ASSERT_TRUE(url) << url.error().message;
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(is_service(*url), c.service) << url->href();
    }
}

void check_failures(std::initializer_list<std::string_view> inputs, const Url* base = nullptr) {
    for (const auto input : inputs) {
        SCOPED_TRACE(std::string(input));
        const auto url = Url::parse(input, base);
        EXPECT_FALSE(url) << url->href();
    }
}

[[nodiscard]] Url parse_ok(std::string_view input, const Url* base = nullptr) {
    auto url = Url::parse(input, base);
    if (!url) {
        ADD_FAILURE() << input << ": " << url.error().message;
        return Url::parse("invalid:").value();
    }
    return std::move(url).value();
}

TEST(UrlScheme, SchemeAndHostAreCaseFolded) {
    check_hosts({
        {"HTTPS://APP.KORVID.COM/", "https", "app.korvid.com", true},
        {"hTtPs://App.Korvid.Com/Path", "https", "app.korvid.com", true},
        {"HTTP://APP.KORVID.COM/", "http", "app.korvid.com", false},
        {"JavaScript:alert(1)", "javascript", std::nullopt, false},
        {"sc://UPPER.case/", "sc", "UPPER.case", false}, // opaque hosts keep their case
    });
}

TEST(UrlHost, TrailingDotIsKeptSoTheHostDiffers) {
    check_hosts({
        {"https://app.korvid.com./", "https", "app.korvid.com.", false},
        {"https://app.korvid.com.:443/", "https", "app.korvid.com.", false},
        {"https://app.korvid.com../", "https", "app.korvid.com..", false},
    });
}

TEST(UrlHost, LookalikeHostsAreOtherHosts) {
    check_hosts({
        {"https://app.korvid.com.evil.example/", "https", "app.korvid.com.evil.example", false},
        {"https://app.korvid.com%2eevil.example/", "https", "app.korvid.com.evil.example", false},
        {"https://app.korvid.com%2Eevil.example/", "https", "app.korvid.com.evil.example", false},
        {"https://evil-app.korvid.com/", "https", "evil-app.korvid.com", false},
        {"https://app-korvid.com/", "https", "app-korvid.com", false},
        {"https://appkorvid.com/", "https", "appkorvid.com", false},
    });
}

TEST(UrlHost, PercentEncodedHostsAreDecoded) {
    check_hosts({
        {"https://app%2ekorvid%2ecom/", "https", "app.korvid.com", true},
        {"https://%61pp.korvid.com/", "https", "app.korvid.com", true},
        {"https://%41PP.KORVID.COM/", "https", "app.korvid.com", true},
    });
    // Decoding happens once: an encoded "%" stays a forbidden domain code point.
    check_failures({"https://app.korvid.com%252e/", "https://app%00.korvid.com/", "https://%ff.korvid.com/"});
}

TEST(UrlHost, UserInfoIsNotTheHost) {
    check_hosts({
        {"https://app.korvid.com@evil.example/", "https", "evil.example", false},
        {"https://app.korvid.com:443@evil.example/", "https", "evil.example", false},
        {"https://evil.example@app.korvid.com/", "https", "app.korvid.com", true},
        {"https://a@b@evil.example/", "https", "evil.example", false},
        {"https://app.korvid.com@evil.example@app.korvid.com/", "https", "app.korvid.com", true},
    });
    // An encoded "@" is not a delimiter; decoded in the host it is a forbidden domain code point.
    check_failures({"https://app.korvid.com%40evil.example/"});
}

TEST(UrlHost, UserInfoComponentsAreEncoded) {
    const auto url = parse_ok("https://us er:p@ss:w@rd@app.korvid.com/");
    EXPECT_EQ(url.username(), "us%20er");
    EXPECT_EQ(url.password(), "p%40ss%3Aw%40rd");
    EXPECT_EQ(url.host(), "app.korvid.com");
    EXPECT_EQ(url.href(), "https://us%20er:p%40ss%3Aw%40rd@app.korvid.com/");
    EXPECT_EQ(parse_ok("https://:@app.korvid.com/").href(), "https://app.korvid.com/");
    EXPECT_EQ(parse_ok("https://user:@app.korvid.com/").href(), "https://user@app.korvid.com/");
    EXPECT_EQ(parse_ok("https://:secret@app.korvid.com/").href(), "https://:secret@app.korvid.com/");
}

TEST(UrlHost, BackslashesAreSlashesInSpecialUrls) {
    check_hosts({
        {"https://evil.example\\@app.korvid.com", "https", "evil.example", false},
        {"https:\\\\evil.example\\", "https", "evil.example", false},
        {"https:/\\evil.example/", "https", "evil.example", false},
        {"https://app.korvid.com\\.evil.example/", "https", "app.korvid.com", true},
        {"sc://evil.example\\@app.korvid.com", "sc", "app.korvid.com", false},
    });
    EXPECT_EQ(parse_ok("https://evil.example\\@app.korvid.com").pathname(), "/@app.korvid.com");
}

TEST(UrlHost, TabsAndNewlinesAreRemovedEverywhere) {
    check_hosts({
        {"https://app.kor\tvid.com/", "https", "app.korvid.com", true},
        {"https://app.korvid.\ncom/", "https", "app.korvid.com", true},
        {"ht\r\ntps://app.korvid.com/", "https", "app.korvid.com", true},
        {"https://evil.exam\tple/", "https", "evil.example", false},
        {"java\nscript:alert(1)", "javascript", std::nullopt, false},
        {"  \x01https://app.korvid.com/ \x1f ", "https", "app.korvid.com", true},
    });
    EXPECT_EQ(parse_ok("https://app.korvid.com/a\tb?c\nd#e\rf").href(), "https://app.korvid.com/ab?cd#ef");
}

TEST(UrlHost, InternationalNamesBecomeAscii) {
    check_hosts({
        {"https://B\xC3\xBC"
         "cher.de/",
         "https", "xn--bcher-kva.de", false},
        {"https://m\xC3\xBCnchen.de/", "https", "xn--mnchen-3ya.de", false},
        // Fullwidth letters and the ideographic full stop map to ASCII, as in the engine.
        {"https://\xEF\xBD\x81\xEF\xBD\x90\xEF\xBD\x90.korvid.com/", "https", "app.korvid.com", true},
        {"https://app\xE3\x80\x82korvid\xE3\x80\x82"
         "com/",
         "https", "app.korvid.com", true},
        // Soft hyphen is ignored by UTS #46.
        {"https://app.kor\xC2\xADvid.com/", "https", "app.korvid.com", true},
    });
    // A Cyrillic "a" (U+0430) is another host.
    const auto url = parse_ok("https://\xD0\xB0pp.korvid.com/");
    ASSERT_TRUE(url.host());
    EXPECT_TRUE(url.host()->starts_with("xn--")) << *url.host();
    EXPECT_FALSE(is_service(url));
}

TEST(UrlHost, PunycodeLabelsAreTakenAsTheyAre) {
    check_hosts({
        {"https://xn--bcher-kva.de/", "https", "xn--bcher-kva.de", false},
        {"https://XN--BCHER-KVA.DE/", "https", "xn--bcher-kva.de", false},
        {"https://xn--app.korvid.com/", "https", "xn--app.korvid.com", false},
        {"https://app.xn--korvid.com/", "https", "app.xn--korvid.com", false},
        {"https://xn--/", "https", "xn--", false},
    });
    // A non-ASCII name runs through UTS #46, which checks every label, Punycode ones included.
    check_failures({"https://xn--a.\xC3\x9F/", "https://xn--te\xC5\xA1la/"});
}

TEST(UrlHost, ForbiddenCodePointsFail) {
    check_failures({
        "https://app korvid.com/",
        "https://app<korvid.com/",
        "https://app>korvid.com/",
        "https://app^korvid.com/",
        "https://app|korvid.com/",
        "https://app%korvid.com/",
        "https://app%20korvid.com/",
        "https://app\x7F"
        "korvid.com/",
        "https://app%7Fkorvid.com/",
        "https://[app.korvid.com]/",
        "sc://a b/",
        "sc://a<b/",
    });
}

TEST(UrlHost, Ipv4AddressesInAllNumberForms) {
    check_hosts({
        {"http://127.0.0.1/", "http", "127.0.0.1", false},
        {"http://0x7f.0.0.1/", "http", "127.0.0.1", false},
        {"http://0X7F.1/", "http", "127.0.0.1", false},
        {"http://0177.0.0.1/", "http", "127.0.0.1", false},
        {"http://2130706433/", "http", "127.0.0.1", false},
        {"http://0x7f000001/", "http", "127.0.0.1", false},
        {"http://127.1/", "http", "127.0.0.1", false},
        {"http://127.0.1/", "http", "127.0.0.1", false},
        {"http://1.2.3.4./", "http", "1.2.3.4", false},
        {"http://0x/", "http", "0.0.0.0", false},
        {"http://00/", "http", "0.0.0.0", false},
        {"http://4294967295/", "http", "255.255.255.255", false},
        {"http://1.0x10000/", "http", "1.1.0.0", false}, // the last part may span the remaining bytes
        {"http://%31%32%37.0.0.1/", "http", "127.0.0.1", false},
        {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", "http", "127.0.0.1", false},
        {"http://1.2.3.a/", "http", "1.2.3.a", false}, // does not end in a number
        {"http://0x7f.example/", "http", "0x7f.example", false},
        {"sc://127.1/", "sc", "127.1", false}, // opaque hosts are not addresses
    });
    check_failures({
        "http://4294967296/",
        "http://1.2.3.256/",
        "http://256.0.0.1/",
        "http://1.2.3.4.5/",
        "http://1.256.65536/",
        "http://09.0.0.1/",
        "http://1.2.3.08/",
        "http://0x1g.0.0.1/",
        "http://example.1/",
        "http://example.0x1/",
        "http://1..2/",
    });
}

TEST(UrlHost, Ipv6AddressesAreParsedAndCompressed) {
    check_hosts({
        {"http://[::1]/", "http", "[::1]", false},
        {"http://[0:0:0:0:0:0:0:1]/", "http", "[::1]", false},
        {"http://[::]/", "http", "[::]", false},
        {"http://[1:0:0:2:0:0:0:3]/", "http", "[1:0:0:2::3]", false},
        {"http://[1:0:0:2:3:0:0:4]/", "http", "[1::2:3:0:0:4]", false},
        {"http://[1:0:2:3:4:5:6:7]/", "http", "[1:0:2:3:4:5:6:7]", false},
        {"http://[ABCD:EF01:0023::]/", "http", "[abcd:ef01:23::]", false},
        {"http://[::ffff:127.0.0.1]/", "http", "[::ffff:7f00:1]", false},
        {"http://[::127.0.0.1]/", "http", "[::7f00:1]", false},
        {"sc://[::1]/", "sc", "[::1]", false},
    });
    check_failures({
        "http://[::1/",
        "http://[::1]x/",
        "http://[]/",
        "http://[:]/",
        "http://[:1]/",
        "http://[1::2::3]/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://[1:2:3:4:5:6:7]/",
        "http://[12345::]/",
        "http://[g::1]/",
        "http://[::1.2.3]/",
        "http://[::1.2.3.4.5]/",
        "http://[::01.2.3.4]/",
        "http://[::256.0.0.1]/",
        "http://[1:2:3:4:5:6:7:1.2.3.4]/",
        "http://[::1%25eth0]/",
    });
}

TEST(UrlPort, DefaultPortsAreRemovedAndOthersKept) {
    struct Case {
        std::string_view input;
        std::optional<std::uint16_t> port;
        std::string_view href;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"https://app.korvid.com:443/", std::nullopt, "https://app.korvid.com/"},
             {"https://app.korvid.com:0443/", std::nullopt, "https://app.korvid.com/"},
             {"https://app.korvid.com:/", std::nullopt, "https://app.korvid.com/"},
             {"https://app.korvid.com:80/", 80, "https://app.korvid.com:80/"},
             {"https://app.korvid.com:8443/", 8443, "https://app.korvid.com:8443/"},
             {"http://h:80/", std::nullopt, "http://h/"},
             {"ws://h:80/", std::nullopt, "ws://h/"},
             {"wss://h:443/", std::nullopt, "wss://h/"},
             {"ftp://h:21/", std::nullopt, "ftp://h/"},
             {"http://h:0/", 0, "http://h:0/"},
             {"http://h:65535/", 65535, "http://h:65535/"},
             {"http://h:000000000000000000080/", std::nullopt, "http://h/"},
             {"sc://h:80/", 80, "sc://h:80/"},
             {"https://app.korvid.com:443\\evil", std::nullopt, "https://app.korvid.com/evil"},
         }) {
        SCOPED_TRACE(std::string(c.input));
        const auto url = parse_ok(c.input);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.href(), c.href);
    }
    check_failures({"http://h:65536/", "http://h:99999999999999999999/", "http://h:8a/", "http://h:-1/",
                    "http://h: 80/", "http://h:80:80/", "https://app.korvid.com:443@evil.example:x/"});
}

TEST(UrlHost, MissingHostsFail) {
    check_failures({"https://", "https:///", "https://@/", "https://user@/", "https://user:pass@",
                    "https://:443/", "http://?x", "http://#x", "file://[/"});
    // Special schemes skip any number of slashes to reach the host.
    check_hosts({{"https:////app.korvid.com/", "https", "app.korvid.com", true},
                 {"https:app.korvid.com/", "https", "app.korvid.com", true}});
    // Non-special schemes may have an empty host, and file URLs always have one.
    check_hosts({{"sc:///x", "sc", "", false},
                 {"file:///etc/passwd", "file", "", false},
                 {"file://localhost/etc/passwd", "file", "", false},
                 {"file://LOCALHOST/x", "file", "", false},
                 {"file://server/share", "file", "server", false}});
}

TEST(UrlScheme, UrlsWithoutHost) {
    check_hosts({
        {"javascript:alert(document.domain)", "javascript", std::nullopt, false},
        {"data:text/html,<script>alert(1)</script>", "data", std::nullopt, false},
        {"mailto:someone@app.korvid.com", "mailto", std::nullopt, false},
        {"about:blank", "about", std::nullopt, false},
        {"blob:https://app.korvid.com/0b5a0ab1", "blob", std::nullopt, false},
        {"sc:/app.korvid.com/", "sc", std::nullopt, false},
        {"https+x://app.korvid.com/", "https+x", "app.korvid.com", false},
    });
    check_failures(
        {"app.korvid.com", "//app.korvid.com/", "1https://app.korvid.com/", ":https://app.korvid.com/"});
}

TEST(UrlRelative, ResolvesAgainstTheBase) {
    const auto base = parse_ok("https://app.korvid.com/dir/page?q#f");
    check_hosts(
        {
            {"//evil.example/", "https", "evil.example", false},
            {"/\\evil.example/", "https", "evil.example", false},
            {"\\\\evil.example/", "https", "evil.example", false},
            {"https:evil.example", "https", "app.korvid.com", true}, // same scheme: a relative path
            {"http:evil.example", "http", "evil.example", false},
            {"/..//evil.example/", "https", "app.korvid.com", true},
            {"other", "https", "app.korvid.com", true},
        },
        &base);
    struct Case {
        std::string_view input;
        std::string_view href;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"", "https://app.korvid.com/dir/page?q"},
             {"#x", "https://app.korvid.com/dir/page?q#x"},
             {"?y", "https://app.korvid.com/dir/page?y"},
             {"other", "https://app.korvid.com/dir/other"},
             {"./a/../b", "https://app.korvid.com/dir/b"},
             {"../../../x", "https://app.korvid.com/x"},
             {"/abs", "https://app.korvid.com/abs"},
             {"..", "https://app.korvid.com/"},
         }) {
        SCOPED_TRACE(std::string(c.input));
        EXPECT_EQ(parse_ok(c.input, &base).href(), c.href);
    }
}

TEST(UrlRelative, OpaquePathBaseOnlyTakesFragments) {
    const auto base = parse_ok("mailto:a@b.example?subject=x");
    EXPECT_EQ(parse_ok("#frag", &base).href(), "mailto:a@b.example?subject=x#frag");
    check_failures({"other", "/abs", "?q"}, &base);
    const auto failure = Url::parse("other", &base);
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().message, "relative URL without a base");
}

TEST(UrlPath, DotSegmentsAreResolved) {
    struct Case {
        std::string_view input;
        std::string_view pathname;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"https://h/a/./b/../c", "/a/c"},
             {"https://h/a/%2e/b/%2E%2e/c", "/a/c"},
             {"https://h/a/.%2e/b", "/b"},
             {"https://h/a/%2e./b", "/b"},
             {"https://h/../../..", "/"},
             {"https://h/a/..", "/"},
             {"https://h/a/.", "/a/"},
             {"https://h/a/...", "/a/..."},
             {"https://h/a/%2e%2e%2e", "/a/%2e%2e%2e"},
             {"https://h/a\\.\\b", "/a/b"},
             {"sc://h/a/../b", "/b"},
             {"sc://h/a\\..\\b", "/a\\..\\b"},
         }) {
        SCOPED_TRACE(std::string(c.input));
        EXPECT_EQ(parse_ok(c.input).pathname(), c.pathname);
    }
}

TEST(UrlPath, FileUrlsKeepWindowsDriveLetters) {
    struct Case {
        std::string_view input;
        std::string_view href;
    };
    const auto base = parse_ok("file:///C:/dir/file");
    for (const auto& c : std::initializer_list<Case>{
             {"file:///C|/x", "file:///C:/x"},
             {"file:c:\\x\\y", "file:///c:/x/y"},
             {"file://C:/x", "file:///C:/x"},
             {"file:///C:/../..", "file:///C:/"},
             {"file://host/C|/x", "file://host/C:/x"},
             {"/x", "file:///C:/x"},
             {"..", "file:///C:/"},
             {"D|/y", "file:///D:/y"},
             {"//server/share", "file://server/share"},
         }) {
        SCOPED_TRACE(std::string(c.input));
        EXPECT_EQ(parse_ok(c.input, &base).href(), c.href);
    }
}

TEST(UrlPath, OpaquePathsKeepTheirText) {
    const auto url = parse_ok("non-special:opaque  ?q#f");
    EXPECT_EQ(url.href(), "non-special:opaque %20?q#f");
    EXPECT_EQ(url.pathname(), "opaque %20");
    EXPECT_EQ(parse_ok("data:text/plain,a\x01\x7F\xC3\xA9").pathname(), "text/plain,a%01%7F%C3%A9");
}

TEST(UrlPath, HostlessDoubleSlashPathsStayUnambiguous) {
    const auto url = parse_ok("web+demo:/.//not-a-host/");
    EXPECT_EQ(url.href(), "web+demo:/.//not-a-host/");
    EXPECT_EQ(url.pathname(), "//not-a-host/");
    EXPECT_EQ(url.host(), std::nullopt);
    const auto again = parse_ok(url.href());
    EXPECT_EQ(again.href(), url.href());
    EXPECT_EQ(again.host(), std::nullopt);
    EXPECT_EQ(parse_ok("sc:/..//x").href(), "sc:/.//x");
}

TEST(UrlEncoding, EachComponentHasItsPercentEncodeSet) {
    struct Case {
        std::string_view input;
        std::string_view href;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"https://h/ \"<>`#", "https://h/%20%22%3C%3E%60#"},
             {"https://h/^{}|", "https://h/%5E%7B%7D|"},
             {"https://h/? \"<>'`", "https://h/?%20%22%3C%3E%27`"},
             {"sc://h/? \"<>'", "sc://h/?%20%22%3C%3E'"},
             {"https://h/# \"<>`'", "https://h/#%20%22%3C%3E%60'"},
             {"https://h/%zz%2F", "https://h/%zz%2F"},
             {"https://h/\xE2\x82\xAC", "https://h/%E2%82%AC"},
             {"sc://h\xC3\xA9/", "sc://h%C3%A9/"},
         }) {
        SCOPED_TRACE(std::string(c.input));
        EXPECT_EQ(parse_ok(c.input).href(), c.href);
    }
}

TEST(UrlEncoding, InvalidUtf8IsReplacedNeverOverread) {
    struct Case {
        std::string_view input;
        std::string_view href;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"https://h/\xFF", "https://h/%EF%BF%BD"},
             {"https://h/\xE2\x82", "https://h/%EF%BF%BD"},          // truncated at the end: one U+FFFD
             {"https://h/\xE2\x82x", "https://h/%EF%BF%BDx"},        // maximal subpart
             {"https://h/\xF0\x9F\x92", "https://h/%EF%BF%BD"},      // truncated four-byte sequence
             {"https://h/\xC0\xAF", "https://h/%EF%BF%BD%EF%BF%BD"}, // overlong "/"
             {"https://h/\xED\xA0\x80", "https://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"}, // surrogate
             {"https://h/\xE2\x82\t\xAC", "https://h/%EF%BF%BD%EF%BF%BD"}, // a tab cannot repair a sequence
             {"https://h/?\xFE#\xC3", "https://h/?%EF%BF%BD#%EF%BF%BD"},
         }) {
        SCOPED_TRACE(std::string(c.input));
        EXPECT_EQ(parse_ok(c.input).href(), c.href);
    }
    // Bytes beyond the view are never read: the input below ends in the middle of a sequence.
    const std::string backing = "https://h/\xE2\x82\xAC";
    EXPECT_EQ(parse_ok(std::string_view(backing).substr(0, backing.size() - 1)).href(),
              "https://h/%EF%BF%BD");
    // An ill-formed host is a U+FFFD host, which UTS #46 refuses.
    check_failures({"https://\xFF.example/", "https://app.korvid.com\xC3/"});
}

TEST(UrlApi, GettersReturnTheStandardsComponents) {
    const auto url = parse_ok("HTTPS://user:pa%20ss@App.Korvid.COM:8443/a/b?c=d#e");
    EXPECT_EQ(url.href(), "https://user:pa%20ss@app.korvid.com:8443/a/b?c=d#e");
    EXPECT_EQ(url.protocol(), "https:");
    EXPECT_EQ(url.username(), "user");
    EXPECT_EQ(url.password(), "pa%20ss");
    EXPECT_EQ(url.host_and_port(), "app.korvid.com:8443");
    EXPECT_EQ(url.hostname(), "app.korvid.com");
    EXPECT_EQ(url.port_string(), "8443");
    EXPECT_EQ(url.pathname(), "/a/b");
    EXPECT_EQ(url.search(), "?c=d");
    EXPECT_EQ(url.hash(), "#e");
    EXPECT_EQ(url.origin(), "https://app.korvid.com:8443");

    const auto empty = parse_ok("sc:?#");
    EXPECT_EQ(empty.href(), "sc:?#");
    EXPECT_EQ(empty.search(), "");
    EXPECT_EQ(empty.hash(), "");
    EXPECT_EQ(empty.host_and_port(), "");
    EXPECT_EQ(empty.hostname(), "");
}

TEST(UrlApi, Origins) {
    struct Case {
        std::string_view input;
        std::string_view origin;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"https://app.korvid.com:443/x", "https://app.korvid.com"},
             {"https://user@app.korvid.com:8443/", "https://app.korvid.com:8443"},
             {"ws://h:81/", "ws://h:81"},
             {"ftp://h/", "ftp://h"},
             {"blob:https://app.korvid.com/uuid", "https://app.korvid.com"},
             {"blob:http://h:8080/uuid", "http://h:8080"},
             {"blob:ws://h/uuid", "null"},
             {"blob:blob:https://h/", "null"},
             {"file:///x", "null"},
             {"javascript:alert(1)", "null"},
             {"sc://h/", "null"},
         }) {
        SCOPED_TRACE(std::string(c.input));
        EXPECT_EQ(parse_ok(c.input).origin(), c.origin);
    }
}

TEST(UrlErrors, FailuresSayWhy) {
    struct Case {
        std::string_view input;
        std::string_view message;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"app.korvid.com", "relative URL without a base"},
             {"", "relative URL without a base"},
             {"https://", "empty host"},
             {"https://user@/", "empty host"},
             {"https://app korvid.com/", "invalid domain character"},
             {"sc://a b/", "invalid host character"},
             {"https://h:99999/", "invalid port number"},
             {"https://h:8a/", "invalid port number"},
             {"https://1.2.3.256/", "invalid IPv4 address"},
             {"https://[::1/", "invalid IPv6 address"},
             {"https://[::g]/", "invalid IPv6 address"},
             {"https://\xE2\x80\x8D.example/", "invalid international domain name"},
         }) {
        SCOPED_TRACE(std::string(c.input));
        const auto url = Url::parse(c.input);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error().message, c.message);
    }
}

TEST(UrlLimits, OverlongInputFailsInsteadOfOverflowing) {
    std::string input = "https://h/";
    input.append(std::size_t{1} << 24, 'a');
    const auto url = Url::parse(input);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message, "URL too long");
    // Just under the limit, every byte percent-encoded, the offsets still hold.
    std::string wide = "https://h/";
    wide.append((std::size_t{1} << 24) - wide.size(), ' ');
    wide.back() = 'x';
    const auto long_url = Url::parse(wide);
    ASSERT_TRUE(long_url) << long_url.error().message;
    EXPECT_EQ(long_url->host(), "h");
    EXPECT_EQ(long_url->pathname().size(), 1 + 3 * ((std::size_t{1} << 24) - 11) + 1);
}

TEST(UrlEquality, ReparsingTheHrefGivesTheSameUrl) {
    for (const std::string_view input : {
             "HTTPS://a:b@App.Korvid.com:8443/x/../y/./z?q=1#f",
             "https://app.korvid.com%2eevil.example\\@x",
             "file:c:\\x\\..\\y",
             "sc:/.//p",
             "non-special:opaque  ?q#f",
             "http://[::ffff:1.2.3.4]:0/",
             "http://0x7f.1/",
             "https://\xEF\xBD\x81\xEF\xBD\x90\xEF\xBD\x90.korvid.com/\xFF",
         }) {
        SCOPED_TRACE(std::string(input));
        const auto url = parse_ok(input);
        const auto again = parse_ok(url.href());
        EXPECT_EQ(again, url);
        EXPECT_EQ(again.host(), url.host());
        EXPECT_EQ(again.port(), url.port());
    }
}

struct DomainCase {
    std::string_view input;
    std::optional<std::string_view> output;
};

void check_domains(std::initializer_list<DomainCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        const auto result = korvid::url::domain_to_ascii(c.input);
        EXPECT_EQ(result ? std::optional<std::string_view>(*result) : std::nullopt, c.output);
    }
}

TEST(UrlDomainToAscii, AsciiIsOnlyLowercasedAndEmptyFails) {
    check_domains({
        {"App.Korvid.COM", "app.korvid.com"},
        {"xn--a", "xn--a"},
        {"-x..y-", "-x..y-"},
        {"", std::nullopt},
    });
}

TEST(UrlDomainToAscii, NonAsciiNamesBecomePunycode) {
    check_domains({
        {"B\xC3\xBC"
         "cher.de",
         "xn--bcher-kva.de"},
        {"\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "xn--r8jz45g.xn--zckzah"},
        {"\xC2\xAD", std::nullopt}, // maps to nothing
    });
}

#ifdef _WIN32
// The system's IdnToAscii stands in for UTS #46 here; names whose result depends on transitional
// processing fail rather than risk another name than the engine's.
TEST(UrlDomainToAscii, DeviationCharactersFailOnWindows) {
    check_domains({
        {"fa\xC3\x9F.de", std::nullopt},
        {"\xCF\x82.example", std::nullopt},
        {"a\xE2\x80\x8C"
         "b.example",
         std::nullopt},
        {"\xE1\xBA\x9E.com", std::nullopt},
    });
}
#else
TEST(UrlDomainToAscii, AppliesTheStandardsFlags) {
    check_domains({
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},     // nontransitional: ß is kept
        {"-\xE2\x80\xA0", "xn----xhn"},         // CheckHyphens false
        {"x-.\xC3\x9F", "x-.xn--zca"},          // CheckHyphens false
        {"x..\xC3\x9F", "x..xn--zca"},          // VerifyDnsLength false
        {"\xE2\x80\x8D.example", std::nullopt}, // CheckJoiners
        {"\xD9\x8A"
         "a",
         std::nullopt},           // CheckBidi
        {"=\xCC\xB8", "xn--1ch"}, // UseSTD3ASCIIRules false, after NFC
    });
    const auto url = Url::parse("https://\xC2\xAD/");
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message, "empty host");
}
#endif

} // namespace
