// libFuzzer target for the URL parser. The input is "base\ninput" or just "input" (a newline never
// survives into a URL, so nothing is lost by using it as the separator). Checks, beyond the sanitizers:
// - the href of every URL parses again, without a base, to the same href, scheme, host and port;
// - the href is exactly the serialisation of the getters' components;
// - a special URL's host is lower-case ASCII without any delimiter, so the policy's comparison is sound.
#include "url/url.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using korvid::url::Url;

[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "url_fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

[[nodiscard]] bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

void check_components(const Url& url) {
    const std::string& href = url.href();
    std::string expected = url.protocol();
    const std::string pathname = url.pathname();
    if (url.host()) {
        expected += "//";
        const std::string username = url.username();
        const std::string password = url.password();
        if (!username.empty() || !password.empty()) {
            expected += username;
            if (!password.empty()) {
                expected += ':';
                expected += password;
            }
            expected += '@';
        }
        expected += url.host_and_port();
    } else if (pathname.starts_with("//")) {
        expected += "/.";
    }
    expected += pathname;
    if (!std::string_view(href).starts_with(expected)) {
        fail("href does not start with its components", href);
    }
    std::string_view rest = std::string_view(href).substr(expected.size());
    const std::string search = url.search();
    if (!search.empty()) {
        if (!rest.starts_with(search)) {
            fail("href does not continue with search", href);
        }
        rest.remove_prefix(search.size());
    } else if (rest.starts_with("?")) {
        rest.remove_prefix(1);
        if (!rest.empty() && rest[0] != '#') {
            fail("empty search but a query in href", href);
        }
    }
    const std::string hash = url.hash();
    if (rest != hash && !(hash.empty() && rest == "#")) {
        fail("href does not end with hash", href);
    }
    if (url.scheme().empty() || url.protocol() != std::string(url.scheme()) + ":") {
        fail("bad scheme", href);
    }
    if (url.port() && url.port_string() != std::to_string(*url.port())) {
        fail("port getters disagree", href);
    }
}

void check_host(const Url& url) {
    const auto host = url.host();
    if (!is_special(url.scheme())) {
        return;
    }
    if (!host) {
        fail("special URL without host", url.href());
    }
    if (host->empty() && url.scheme() != "file") {
        fail("special URL with empty host", url.href());
    }
    if (host->starts_with("[")) {
        return;
    }
    for (const char c : *host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || (c >= 'A' && c <= 'Z') ||
            std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
            fail("special host with a character the policy cannot compare", url.href());
        }
    }
}

void check_reparse(const Url& url) {
    const auto again = Url::parse(url.href());
    if (!again) {
        fail("href does not parse again", url.href());
    }
    if (again->href() != url.href()) {
        fail("href changes when parsed again", url.href() + " -> " + again->href());
    }
    if (again->scheme() != url.scheme() || again->host() != url.host() || again->port() != url.port()) {
        fail("components change when parsed again", url.href());
    }
}

void check(const Url& url) {
    check_components(url);
    check_host(url);
    check_reparse(url);
    // The origin of a blob: URL parses its path; it must not crash either.
    static_cast<void>(url.origin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        if (const auto url = Url::parse(text)) {
            check(*url);
        }
        return 0;
    }
    const auto base = Url::parse(text.substr(0, newline));
    if (!base) {
        return 0;
    }
    check(*base);
    if (const auto url = Url::parse(text.substr(newline + 1), &*base)) {
        check(*url);
    }
    return 0;
}
