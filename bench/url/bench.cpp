// url-bench: nanoseconds per parse with our parser, for the workloads that bench/url/run measures side by
// side with Node's URL. Prints one JSON object per line: {"workload": ..., "ns": ..., "cases": ...}.
//
//   url-bench URLTESTDATA_JSON
#include "url/url.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvid::url::Url;

struct Case {
    std::string input;
    std::optional<std::string> base;
    bool valid;
};

// The URL and host a navigation decision typically sees: a page of the service.
constexpr std::string_view typical_url = "https://app.korvid.com/projects/42/board?view=compact#card-7";
constexpr std::string_view service_host = "app.korvid.com";

volatile std::size_t sink = 0;

// Runs `body` (one pass over `count` items) in rounds of about 1 ms and returns the best nanoseconds
// per item over 300 rounds: rounds shorter than a scheduler slice, so that on a busy machine some of
// them run undisturbed, and the fastest is the measure.
template <class Body>
double measure(std::size_t count, Body body) {
    using clock = std::chrono::steady_clock;
    std::size_t passes = 1;
    for (;;) {
        const auto start = clock::now();
        for (std::size_t i = 0; i < passes; ++i) {
            body();
        }
        if (clock::now() - start >= std::chrono::milliseconds(1)) {
            break;
        }
        passes *= 2;
    }
    double best = 1e300;
    for (int round = 0; round < 300; ++round) {
        const auto start = clock::now();
        for (std::size_t i = 0; i < passes; ++i) {
            body();
        }
        const std::chrono::duration<double, std::nano> elapsed = clock::now() - start;
        best = std::min(best, elapsed.count() / static_cast<double>(passes * count));
    }
    return best;
}

// As `new URL(input, base)`: the base string is parsed too, and a failing base fails the call.
std::size_t parse_case(const Case& c) {
    if (c.base) {
        const auto base = Url::parse(*c.base);
        if (!base) {
            return 0;
        }
        const auto url = Url::parse(c.input, &*base);
        return url ? url->href().size() : 0;
    }
    const auto url = Url::parse(c.input);
    return url ? url->href().size() : 0;
}

void print(const char* workload, double ns, std::size_t cases) {
    std::printf("{\"workload\": \"%s\", \"ns\": %.1f, \"cases\": %zu}\n", workload, ns, cases);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: url-bench URLTESTDATA_JSON\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto data = nlohmann::json::parse(text.str(), nullptr, false);
    if (!in || !data.is_array()) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 1;
    }
    std::vector<Case> all;
    for (const auto& item : data) {
        if (item.is_object()) {
            all.push_back({item.at("input").get<std::string>(),
                           item.at("base").is_string() ? std::optional(item.at("base").get<std::string>())
                                                       : std::nullopt,
                           !item.value("failure", false)});
        }
    }
    std::vector<Case> valid;
    std::copy_if(all.begin(), all.end(), std::back_inserter(valid), [](const Case& c) { return c.valid; });

    print("urltestdata, all cases",
          measure(all.size(),
                  [&] {
                      for (const auto& c : all) {
                          sink = sink + parse_case(c);
                      }
                  }),
          all.size());
    print("urltestdata, valid cases",
          measure(valid.size(),
                  [&] {
                      for (const auto& c : valid) {
                          sink = sink + parse_case(c);
                      }
                  }),
          valid.size());
    print("typical URL, parse",
          measure(1,
                  [] {
                      const auto url = Url::parse(typical_url);
                      sink = sink + (url ? url->href().size() : 0);
                  }),
          1);
    print("typical URL, parse + decision",
          measure(1,
                  [] {
                      const auto url = Url::parse(typical_url);
                      const bool stay = url && url->scheme() == "https" && url->host() == service_host;
                      sink = sink + (stay ? 1 : 0);
                  }),
          1);
    return 0;
}
