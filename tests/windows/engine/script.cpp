/*
 * Reads a line-based test script into a Script: failures to inject, an ordered list of steps and a
 * few switches. load_script fetches the text from the file that an environment variable names, and
 * parse_script takes it line by line, choosing a branch by the first word and letting the helpers
 * read the rest from the same stream. A line that does not parse is kept in the errors list and
 * parsing goes on, so a caller should look at that list before relying on the steps.
 */
#include "script.h"

#include "record.h"

#include <cstdlib>
#include <sstream>

namespace engine {

namespace {

// Base 0 accepts hexadecimal with 0x as well as decimal. The empty check is needed because
// strtoull on "" also stops at the terminator. Values above 32 bits are refused, and 0x80004005
// becomes a negative HRESULT.
std::optional<HRESULT> parse_hresult(const std::string& word) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<HRESULT>(static_cast<unsigned long>(value));
}

// "fail <hr> [from <n>]" or "return <hr> [from <n>]"
std::optional<Failure> parse_failure(std::istringstream& in) {
    // "fail 0x80004005 from 2" gives that code, false for the second member and from = 2. Without
    // the "from" part, from keeps its default; a count below 1 rejects the line.
    std::string how, code, from;
    in >> how >> code;
    auto hr = parse_hresult(code);
    if (!hr || (how != "fail" && how != "return")) {
        return std::nullopt;
    }
    Failure failure{*hr, how == "return"};
    if (in >> from) {
        if (from != "from" || !(in >> failure.from) || failure.from < 1) {
            return std::nullopt;
        }
    }
    return failure;
}

// The position in this table is the number stored in process_kind, for example 6 for "gpu-exited",
// so the order must not change.
constexpr const char* process_kinds[] = {
    "browser-exited",        "render-exited", "render-unresponsive", "frame-render-exited", "utility-exited",
    "sandbox-helper-exited", "gpu-exited",    "ppapi-plugin-exited", "ppapi-broker-exited", "unknown-exited",
};

// Drops only the one space that separates the keyword from the text; further leading spaces belong
// to the message. An empty rest is allowed.
std::string rest_of_line(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest.front() == ' ') {
        rest.erase(0, 1);
    }
    return rest;
}

} // namespace

Script parse_script(const std::string& text) {
    Script script;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline splits at the newline only, so a file with CRLF endings would otherwise carry
        // the carriage return into message text.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A comment needs its '#' in the first column; an indented one falls through to the error
        // branch.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream in(line);
        std::string word;
        in >> word;
        bool ok = true;
        if (word == "probe") {
            std::string how, code;
            in >> how >> code;
            auto hr = parse_hresult(code);
            ok = how == "fail" && hr.has_value();
            if (ok) {
                script.probe_failure = *hr;
            }
        } else if (word == "environment" || word == "controller") {
            auto failure = parse_failure(in);
            ok = failure.has_value();
            (word == "environment" ? script.environment_failure : script.controller_failure) = failure;
        } else if (word == "navigate" || word == "new-window") {
            Step step{word == "navigate" ? Step::Kind::navigate : Step::Kind::new_window, {}};
            std::string item;
            bool first = true;
            while (in >> item) {
                if (item == "redirect" && step.kind == Step::Kind::navigate) {
                    step.redirect = true;
                } else if (item == "user") {
                    step.user = true;
                } else if (item == "long") {
                    step.address = Step::Address::long_;
                } else if (item == "out-of-memory") {
                    step.address = Step::Address::out_of_memory;
                } else if (first) {
                    // The free word counts only as the first item. "navigate a user" sets the text
                    // to "a" and the user flag, while "navigate user a" is an error, because
                    // "user" has already cleared first.
                    step.text = to_wide(item);
                } else {
                    ok = false;
                }
                first = false;
            }
            // A navigate line must have that free word; a new-window line may do without it.
            ok = ok && (step.kind == Step::Kind::new_window || !step.text.empty());
            script.steps.push_back(step);
        } else if (word == "message-json" || word == "message-string") {
            Step step{word == "message-json" ? Step::Kind::message_json : Step::Kind::message_string, {}};
            step.text = to_wide(rest_of_line(in));
            script.steps.push_back(step);
        } else if (word == "message-string-from") {
            Step step{Step::Kind::message_string, {}};
            std::string source;
            in >> source;
            // The source is a single word, so it cannot contain spaces; the message after it can.
            step.source = to_wide(source);
            step.text = to_wide(rest_of_line(in));
            ok = !source.empty();
            script.steps.push_back(step);
        } else if (word == "resource") {
            Step step{Step::Kind::resource, {}};
            std::string uri;
            in >> uri >> step.context;
            step.text = to_wide(uri);
            // Only the URI is required; a missing context does not reject the line.
            ok = !uri.empty();
            script.steps.push_back(step);
        } else if (word == "theme") {
            std::string to;
            in >> to;
            ok = to == "light" || to == "dark";
            script.steps.push_back(Step{Step::Kind::theme, to_wide(to)});
        } else if (word == "process-failed") {
            std::string kind;
            in >> kind;
            Step step{Step::Kind::process_failed, to_wide(kind)};
            // Stays false unless the loop finds the kind in the table, so an unknown or absent
            // name is reported.
            ok = false;
            for (std::int32_t i = 0; i < std::int32_t(std::size(process_kinds)); ++i) {
                if (kind == process_kinds[i]) {
                    step.process_kind = i;
                    ok = true;
                }
            }
            script.steps.push_back(step);
        } else if (word == "keep-open") {
            script.keep_open = true;
        } else if (word == "leave-dialogs") {
            script.leave_dialogs = true;
        } else {
            ok = false;
        }
        if (!ok) {
            // The whole line is stored, without its line ending, so that the report shows what was
            // written.
            script.errors.push_back(line);
        }
    }
    return script;
}

Script load_script() {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"KORVID_TEST_ENGINE_SCRIPT", path, DWORD(std::size(path)));
    // With no script named, the result is a default Script without errors; a named file that
    // cannot be opened yields an error entry instead.
    if (n == 0 || n >= std::size(path)) {
        return {};
    }
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Script script;
        script.errors.push_back("cannot open the script " + to_utf8(path));
        return script;
    }
    std::string text;
    char buf[4096];
    DWORD got = 0;
    // Reads up to 4096 bytes at a time; a successful read of zero bytes marks the end of the file.
    while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) {
        text.append(buf, got);
    }
    CloseHandle(file);
    return parse_script(text);
}

} // namespace engine
