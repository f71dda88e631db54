// The engine's log: one JSON object per line, appended and written through at once, because the shell
// may end the process (exit status 101, or 0 from inside its loop) at any moment.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

[[nodiscard]] std::string to_utf8(std::wstring_view text);
[[nodiscard]] std::wstring to_wide(std::string_view text);
[[nodiscard]] std::string json_quote(std::string_view utf8);
[[nodiscard]] std::string hresult_text(HRESULT hr); // "0x80004005"
[[nodiscard]] std::string guid_text(const GUID& guid);

// Opens the log named by KORVID_TEST_ENGINE_LOG once; without it, records go nowhere.
void open_log();

// Every record carries the engine's generation: 0 until its browser process first ends, then one more
// for each browser process that ended.
void set_generation(int generation);

class Record {
public:
    explicit Record(std::string_view event);
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record(); // writes the line

    Record& str(std::string_view key, std::string_view utf8);
    Record& wstr(std::string_view key, const wchar_t* text); // null pointer -> JSON null
    Record& num(std::string_view key, std::int64_t value);
    Record& flag(std::string_view key, bool value);
    Record& null(std::string_view key);
    Record& hr(std::string_view key, HRESULT value);
    Record& raw(std::string_view key, std::string_view json);

private:
    Record& key(std::string_view key);
    std::string m_line;
};

} // namespace engine
