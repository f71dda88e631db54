// Runs the web-platform-tests URL data against the parser and prints "N passed, M failed" with each
// failure.
//
//   url-conformance urltestdata [--via URL_DUMP] [FILE]
//   url-conformance toascii [--via URL_DUMP] [FILE]
//
// FILE defaults to $KORVID_URLTESTDATA or $KORVID_TOASCII, then to the copy in the data folder given at
// configure time (KORVID_WPT_URL_DIR), then (urltestdata only) to the older copy that Debian's
// librust-url-dev installs. With --via, every case goes through that url-dump binary instead of the
// library, so the tool is checked as its users run it. Exit status: 0 all passed, 1 failures, 77 no data.
#include "url_json.h"

#include <unicode/uchar.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvid::url::Url;
using nlohmann::json;

constexpr int exit_no_data = 77;

// Cases left out of the count, each with its reason and the condition under which it applies.
struct Exclusion {
    std::string_view input;
    std::string_view reason;
    bool (*applies)(const json& item);
};

// The parser takes UTS #46 mapping data from the system's ICU, which is also what the system's WebKitGTK
// uses: following it keeps our hosts identical to the engine's. Debian 12's ICU 72 carries the Unicode 15.0
// IDNA mapping table; these cases depend on changes made to that table in Unicode 15.1 and 16.0 (U+1E9E
// now maps to U+00DF instead of "ss"; U+180E and U+206B are now ignored; U+04C0, U+2183 and U+2F868 are now
// mapped instead of disallowed). With an ICU whose data is 16.0 or later they run like any other case.
[[nodiscard]] bool icu_idna_data_before_unicode_16(const json& /*item*/) {
    UVersionInfo version{};
    u_getUnicodeVersion(version);
    return version[0] < 16;
}
constexpr std::string_view older_idna_table =
    "needs the IDNA mapping table of Unicode 16.0; the system ICU (also the engine's) has an older one";

// The older copy of urltestdata.json (Debian's librust-url-dev, the fallback where the data folder is
// missing) has expectations that the standard has changed since. They are left out only where a case
// still expects the old answer; the current data expects the new one, which the parser gives.
[[nodiscard]] bool expects_failure(const json& item) {
    return item.value("failure", false);
}
[[nodiscard]] bool expects_unencoded_caret_in_path(const json& item) {
    return item.value("pathname", std::string()).find('^') != std::string::npos;
}
constexpr std::string_view ascii_punycode_checked =
    "older data: expects ASCII \"xn--\" labels to be checked as Punycode; domain to ASCII now leaves ASCII "
    "names as they are";
constexpr std::string_view caret_not_encoded =
    "older data: predates U+005E (^) in the path percent-encode set";
constexpr std::array urltestdata_exclusions{
    Exclusion{"http://a.b.c.xn--pokxncvks", ascii_punycode_checked, expects_failure},
    Exclusion{"http://10.0.0.xn--pokxncvks", ascii_punycode_checked, expects_failure},
    Exclusion{"http://a.b.c.XN--pokxncvks", ascii_punycode_checked, expects_failure},
    Exclusion{"http://a.b.c.Xn--pokxncvks", ascii_punycode_checked, expects_failure},
    Exclusion{"http://10.0.0.XN--pokxncvks", ascii_punycode_checked, expects_failure},
    Exclusion{"http://10.0.0.xN--pokxncvks", ascii_punycode_checked, expects_failure},
    Exclusion{"file://xn--/p", ascii_punycode_checked, expects_failure},
    Exclusion{"foo://host/ !\"$%&'()*+,-./:;<=>@[\\]^_`{|}~", caret_not_encoded,
              expects_unencoded_caret_in_path},
    Exclusion{"wss://host/ !\"$%&'()*+,-./:;<=>@[\\]^_`{|}~", caret_not_encoded,
              expects_unencoded_caret_in_path},
};
constexpr std::array toascii_exclusions{
    Exclusion{"look\u180eout.net", older_idna_table, icu_idna_data_before_unicode_16},
    Exclusion{"look\u206bout.net", older_idna_table, icu_idna_data_before_unicode_16},
    Exclusion{"\u04c0.com", older_idna_table, icu_idna_data_before_unicode_16},
    Exclusion{"\U0002F868.com", older_idna_table, icu_idna_data_before_unicode_16},
    Exclusion{"\u2183.com", older_idna_table, icu_idna_data_before_unicode_16},
    Exclusion{"\u1e9e.com", older_idna_table, icu_idna_data_before_unicode_16},
    Exclusion{"\u1e9e.foo.com", older_idna_table, icu_idna_data_before_unicode_16},
};

[[nodiscard]] const Exclusion* find_exclusion(std::span<const Exclusion> list, const json& item) {
    const auto input = item.at("input").get<std::string>();
    for (const auto& exclusion : list) {
        if (exclusion.input == input && exclusion.applies(item)) {
            return &exclusion;
        }
    }
    return nullptr;
}

struct Request {
    std::string input;
    std::optional<std::string> base;
};

[[nodiscard]] std::string json_quoted(std::string_view s) {
    return json(std::string(s)).dump(-1, ' ', true, json::error_handler_t::replace);
}

[[nodiscard]] std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Answers every request with the library, or with the url-dump binary at `via`.
[[nodiscard]] std::optional<std::vector<json>> run_requests(const std::vector<Request>& requests,
                                                            const std::optional<std::string>& via) {
    std::vector<json> answers;
    if (!via) {
        for (const auto& request : requests) {
            const auto answer =
                korvid::url::testing::parse_to_json(request.input, request.base ? &*request.base : nullptr);
            answers.push_back(json::parse(answer.dump()));
        }
        return answers;
    }
    const fs::path dir = fs::temp_directory_path();
    const std::string stem = "url-conformance-" + std::to_string(::getpid());
    const fs::path in_path = dir / (stem + ".in");
    const fs::path out_path = dir / (stem + ".out");
    {
        std::ofstream in(in_path, std::ios::binary);
        for (const auto& request : requests) {
            in << json{{"input", request.input}, {"base", request.base ? json(*request.base) : json()}}.dump()
               << '\n';
        }
    }
    const std::string command =
        shell_quoted(*via) + " < " + shell_quoted(in_path.string()) + " > " + shell_quoted(out_path.string());
    const int status = std::system(command.c_str());
    std::ifstream out(out_path, std::ios::binary);
    std::string line;
    while (std::getline(out, line)) {
        answers.push_back(json::parse(line, nullptr, false));
    }
    fs::remove(in_path);
    fs::remove(out_path);
    if (status != 0 || answers.size() != requests.size()) {
        std::cout << "url-dump (" << *via << ") exited with status " << status << " and answered "
                  << answers.size() << " of " << requests.size() << " lines\n";
        return std::nullopt;
    }
    return answers;
}

struct Tally {
    int passed = 0;
    int failed = 0;
    int excluded = 0;
    std::vector<std::string> failures;

    void add(bool ok, std::string description) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            failures.push_back(std::move(description));
        }
    }

    [[nodiscard]] int report() const {
        for (const auto& failure : failures) {
            std::cout << "FAIL " << failure << '\n';
        }
        std::cout << passed << " passed, " << failed << " failed";
        if (excluded > 0) {
            std::cout << " (" << excluded << " excluded)";
        }
        std::cout << '\n';
        return failed == 0 ? 0 : 1;
    }
};

[[nodiscard]] std::string describe(const Request& request) {
    return json_quoted(request.input) +
           (request.base ? " against " + json_quoted(*request.base) : std::string(" without base"));
}

// Compares every key the case gives; an empty string means the answer matches.
[[nodiscard]] std::string compare(const json& expected, const json& answer) {
    if (!answer.is_object()) {
        return "no answer";
    }
    const bool failed = answer.value("failure", false);
    if (expected.value("failure", false)) {
        return failed ? std::string() : "expected failure, got " + answer.value("href", std::string("?"));
    }
    if (failed) {
        return "unexpected failure";
    }
    std::string mismatches;
    for (const char* key : {"href", "origin", "protocol", "username", "password", "host", "hostname", "port",
                            "pathname", "search", "searchParams", "hash"}) {
        if (!expected.contains(key)) {
            continue;
        }
        if (!answer.contains(key) || answer[key] != expected[key]) {
            mismatches += std::string(mismatches.empty() ? "" : "; ") + key + " expected " +
                          expected[key].dump() + " got " +
                          (answer.contains(key) ? answer[key].dump() : std::string("nothing"));
        }
    }
    return mismatches;
}

[[nodiscard]] std::optional<json> load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    json data = json::parse(text.str(), nullptr, false);
    if (data.is_discarded() || !data.is_array()) {
        std::cout << path.string() << ": not a JSON array\n";
        return std::nullopt;
    }
    return data;
}

int run_urltestdata(const json& data, const std::optional<std::string>& via) {
    std::vector<Request> requests;
    std::vector<const json*> cases;
    for (const auto& item : data) {
        // Strings in the data are comments.
        if (!item.is_object()) {
            continue;
        }
        requests.push_back(
            {item.at("input").get<std::string>(),
             item.at("base").is_string() ? std::optional(item.at("base").get<std::string>()) : std::nullopt});
        cases.push_back(&item);
    }
    const auto answers = run_requests(requests, via);
    if (!answers) {
        return 1;
    }
    Tally tally;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (const auto* exclusion = find_exclusion(urltestdata_exclusions, *cases[i])) {
            std::cout << "excluded " << describe(requests[i]) << ": " << exclusion->reason << '\n';
            ++tally.excluded;
            continue;
        }
        const std::string mismatch = compare(*cases[i], (*answers)[i]);
        tally.add(mismatch.empty(), describe(requests[i]) + ": " + mismatch);
    }
    return tally.report();
}

// As the web-platform-tests do it: the input becomes the host of "https://<input>/x", which either fails
// to parse or has the expected output as host and hostname. Without --via, domain_to_ascii() is checked
// on its own too, except for cases tagged urlStandardOnly: those fail because of the host parser's checks
// after domain to ASCII (forbidden domain code points), not in domain to ASCII itself.
int run_toascii(const json& data, const std::optional<std::string>& via) {
    std::vector<Request> requests;
    std::vector<const json*> cases;
    for (const auto& item : data) {
        if (!item.is_object()) {
            continue;
        }
        requests.push_back({"https://" + item.at("input").get<std::string>() + "/x", std::nullopt});
        cases.push_back(&item);
    }
    const auto answers = run_requests(requests, via);
    if (!answers) {
        return 1;
    }
    Tally tally;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const json& item = *cases[i];
        const auto input = item.at("input").get<std::string>();
        if (const auto* exclusion = find_exclusion(toascii_exclusions, item)) {
            std::cout << "excluded " << json_quoted(input) << ": " << exclusion->reason << '\n';
            ++tally.excluded;
            continue;
        }
        json expected;
        if (item.at("output").is_null()) {
            expected = {{"failure", true}};
        } else {
            const auto output = item.at("output").get<std::string>();
            expected = {{"host", output},
                        {"hostname", output},
                        {"pathname", "/x"},
                        {"href", "https://" + output + "/x"}};
        }
        std::string mismatch = compare(expected, (*answers)[i]);
        if (!via && !item.value("urlStandardOnly", false)) {
            const auto direct = korvid::url::domain_to_ascii(input);
            const json got = direct ? json(*direct) : json();
            if (got != item.at("output")) {
                mismatch += std::string(mismatch.empty() ? "" : "; ") + "domain_to_ascii expected " +
                            item.at("output").dump() + " got " + got.dump();
            }
        }
        tally.add(mismatch.empty(), json_quoted(input) + ": " + mismatch);
    }
    return tally.report();
}

[[nodiscard]] std::optional<fs::path> find_data(const std::string& file, const char* environment,
                                                const std::optional<std::string>& argument) {
    if (argument) {
        return fs::path(*argument);
    }
    if (const char* value = std::getenv(environment); value != nullptr && *value != '\0') {
        return fs::path(value);
    }
    std::vector<fs::path> candidates{fs::path(KORVID_WPT_URL_DIR) / file};
    if (file == "urltestdata.json") {
        for (const std::string_view fallback : {KORVID_URLTESTDATA_FALLBACKS}) {
            if (!fallback.empty()) {
                candidates.emplace_back(fallback);
            }
        }
    }
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    std::cout << "no " << file << " found; looked at $" << environment;
    for (const auto& candidate : candidates) {
        std::cout << ", " << candidate.string();
    }
    std::cout << '\n';
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] != "urltestdata" && args[0] != "toascii")) {
        std::cerr << "usage: url-conformance urltestdata|toascii [--via URL_DUMP] [FILE]\n";
        return 2;
    }
    std::optional<std::string> via;
    std::optional<std::string> file;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--via" && i + 1 < args.size()) {
            via = args[++i];
        } else {
            file = args[i];
        }
    }
    const bool urltestdata = args[0] == "urltestdata";
    const auto path = urltestdata ? find_data("urltestdata.json", "KORVID_URLTESTDATA", file)
                                  : find_data("toascii.json", "KORVID_TOASCII", file);
    if (!path) {
        return exit_no_data;
    }
    const auto data = load(*path);
    if (!data) {
        std::cout << "cannot read " << path->string() << '\n';
        return file ? 1 : exit_no_data;
    }
    std::cout << "data: " << path->string() << (via ? " via " + *via : std::string()) << '\n';
    return urltestdata ? run_urltestdata(*data, via) : run_toascii(*data, via);
}
