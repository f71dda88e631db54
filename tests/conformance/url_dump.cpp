// url-dump: reads JSON lines {"input": "...", "base": "..." | null} on standard input and writes, for
// each, one JSON line with href and the URL API's components (the keys of the web-platform-tests URL
// data), or {"failure": true}. A line that is not such an object gets {"error": "..."} and the exit
// status becomes 1; the other lines are still answered, one output line per input line.
#include "url_json.h"

#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    int status = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        nlohmann::ordered_json answer;
        const auto request = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!request.is_object() || !request.contains("input") || !request["input"].is_string() ||
            (request.contains("base") && !request["base"].is_string() && !request["base"].is_null())) {
            answer = {{"error", "expected {\"input\": string, \"base\": string or null}"}};
            status = 1;
        } else {
            const auto input = request["input"].get<std::string>();
            const auto base_value = request.value("base", nlohmann::json());
            const std::string base = base_value.is_string() ? base_value.get<std::string>() : std::string();
            answer = korvid::url::testing::parse_to_json(input, base_value.is_string() ? &base : nullptr);
        }
        std::cout << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    std::cout.flush();
    return status;
}
